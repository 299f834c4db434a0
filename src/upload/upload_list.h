#pragma once
// The upload list: adding files and folder trees, the rows of the view, removing and
// clearing, the folder numbering that ties every entry to its parent folder entry.
//
// Every method of UploadList runs on the user-interface thread (the desktop program's main
// thread; a command-line front's only thread). Adding and removing are refused while the
// list is in upload mode. The entry states and their texts are shared with the driver.
//
// Paths are UTF-8 local paths. A record holds at most 255 bytes of path: longer paths are
// refused with a message naming them (logged and shown once per add), never stored cut.
// Folder trees are expanded without following symbolic links to folders (a link pointing
// back up would otherwise expand without end); links to files are added as files.
// Names within a folder are taken in byte order of their names, so the order is stable.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "upload_list_item.h"
#include "upload_state.h"
#include "upload_view.h"

namespace zd {

class ResumeSessions;

// Result of adding paths: the paths that could not be stored, with a message each.
struct AddPathsResult {
  int added = 0;                     // entries appended
  std::vector<std::string> refused;  // one message per refused path
};

class UploadList {
 public:
  // `resume` supplies the guard ConfirmCancelResume; it may be null for a list that never
  // has an unfinished process (the plan of the command-line front).
  UploadList(UploadContext& ctx, ResumeSessions* resume);

  // Size of the file at `path`; -1 when nothing or a folder is there. Never throws.
  static int64_t GetFileSizeByName(const std::string& path);
  // Appends the full paths of the subfolders of `dir` (ending with "/"), in name order,
  // skipping links to folders. Errors are logged as "GetSubDirs: " + message.
  void GetSubDirs(const std::string& dir, std::vector<std::string>& list);
  // Expands folder `dir` (ending with "/"): subfolders each followed by its whole expansion,
  // then the folder's files (hidden ones too). Numbers new folder entries from FolderCount.
  TItemToUploadArray GetAllFiles(const std::string& dir, int32_t parentNo, int32_t level);

  // Files become top-level entries; folders a numbered top-level entry and its expansion;
  // anything else is ignored. Refused (over-long) paths are logged and shown in one
  // warning box titled "Path too long". Refused in upload mode (returns added == 0).
  AddPathsResult AddPathsToUpload(const std::vector<std::string>& paths);
  // Appends a batch (sizes read again from the disk) and rebuilds the rows. With
  // `restored` the batch's folder entries are counted into FolderCount (saved list).
  void AddItemsToUpload(const TItemToUploadArray& items, bool restored = false);
  void AddItemsToUpload(TItemToUploadArray&& items, bool restored = false);
  // Rebuilds every row from the array and recomputes TotalSize and its label.
  void FillUploadList();
  // The rows FillUploadList shows, without touching the view or TotalSize.
  std::vector<UploadRow> BuildRows(int64_t* totalSize = nullptr) const;

  // Removes the entries at these array indexes (the selected rows' links), together with
  // every entry inside a removed folder, after the resume guard. Returns false when the
  // user declined, the list is in upload mode or nothing was removed.
  bool DeleteItem(const std::vector<int32_t>& entryIndexes);
  // Restores the folder numbering after entries were marked removed; `oldNumbers[i]` is
  // the number array element i's folder had before (-1 for files and earlier removals).
  void RenumberFolders(const std::vector<int32_t>& oldNumbers);
  // Empties the list after the resume guard. Returns false when the user declined.
  bool tbClearAllClick();
  void setClearAfterUpload(bool value);

  // Text of double-quoted paths from another process (the single-instance socket).
  // Refused in upload mode with the box "Cannot add items"; returns whether it was accepted.
  bool WMCopyData(std::string_view text);
  // Paths given on the command line at start-up.
  void AddCommandLineFiles(const std::vector<std::string>& args);

 private:
  // Rows and the total; entries from array index `knownFrom` on were looked up on disk just
  // before (their kinds in `knownKinds`) and are not looked up again.
  std::vector<UploadRow> buildRows(int64_t* totalSize, size_t knownFrom,
                                   const std::vector<signed char>& knownKinds) const;
  void fill(size_t knownFrom, const std::vector<signed char>& knownKinds);
  void showTotalSize(int64_t total);
  void afterEmptied();
  void refuse(const std::string& path, std::vector<std::string>& refused);
  void expand(const std::string& dir, int32_t parentNo, int32_t level, TItemToUploadArray& out,
              std::vector<std::string>& refused);

  UploadContext& ctx_;
  ResumeSessions* resume_;
  std::vector<std::string>* refused_ = nullptr;  // collects refusals while adding
};

}  // namespace zd
