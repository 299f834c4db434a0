#pragma once
// The saved upload list "uploadList.str": the entries that are not removed, 296 bytes each,
// no header. Written whole (through a temporary file and a rename) from the start of a
// process until it is completed or abandoned; a left-over file at start-up means an
// unfinished process.
//
// Writing, reading and deleting run on the user-interface thread only.
#include <string>
#include <string_view>

#include "upload_list_item.h"
#include "upload_state.h"

namespace zd {

class UploadList;

// Largest saved list read back: one million entries (296,000,000 bytes). A list that large
// is already far beyond any real upload; a larger file (a sparse or corrupted one) is left on
// the disk unread, with a log entry, instead of costing gigabytes of memory.
inline constexpr size_t kMaxUploadListEntries = 1000000;

// The bytes of the file: every entry that is not removed, Deleted 0, TargetFolderId taken
// from element 0 of the array.
std::string EncodeUploadList(const TItemToUploadArray& items);

// Whole records of `bytes` (a trailing part shorter than a record is not read). Records are
// made safe for the driver: Deleted cleared, a ParentNo that names no earlier folder entry
// makes the entry top-level, Level follows its parent. Each repair is described in `notes`
// when it is given.
TItemToUploadArray DecodeUploadList(std::string_view bytes,
                                    std::vector<std::string>* notes = nullptr);

// Writes the whole file from the list. Errors are logged as "UpdateUploadListFile: ".
void UpdateUploadListFile(UploadContext& ctx);

// Records entry i's done mark (Uploaded, and a folder's CreatedFolderId) in the saved list in
// place: only that entry's record changes, so a save costs the same in a list of ten thousand
// entries as in a list of ten. Writes the whole file when it does not hold one record per
// entry that is not removed. Errors are logged as "UpdateUploadListFile: ".
void SaveEntryProgress(UploadContext& ctx, size_t i);

// Reads the saved list at start-up: when at least one record was read, sets UploadUnfinished,
// the caption "Resume" and appends the records to `list`. Errors: "GetUploadList: ".
// Returns the number of records restored.
int GetUploadList(UploadContext& ctx, UploadList& list);

// Deletes the file when it exists. Errors are logged as "ClearUploadList: ".
void ClearUploadList(UploadContext& ctx);

// Asks for a save: the write is handed to the user-interface thread and runs there after
// the steps queued before it. Any thread may call it.
class TSaveUploadListThread {
 public:
  static void Start(UploadContext& ctx);
};

}  // namespace zd
