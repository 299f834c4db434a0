#pragma once
// The port through which the upload engine writes the upload list view and the controls
// around it. src/ui implements it with Qt; engine tests use a recording fake
// (tests/support/fake_upload_view.h); the command-line front uses NullUploadListView.
//
// Every method is called on the user-interface thread or in a step handed over through
// UiThread (workers never call it outside one), so no two calls overlap. That UiThread may
// run the step on the worker itself under a lock (the desktop window does): a front that must
// touch its widgets on one thread hands the change over there itself, without making the step
// wait.
//
// The port carries facts (an entry's state, the list's total against the free space); the
// front chooses texts, images and colours through EntryStateTable().
#include <cstdint>
#include <string>
#include <vector>

#include "upload/entry_state.h"

namespace zd {

// Icon index of a row without any icon before its caption.
inline constexpr int kNoIcon = -1;

// One row of the upload list view, in array order of the entries that are not removed.
struct UploadRow {
  std::string Caption;        // four blanks per level below the top, then the name
  int CaptionIcon = kNoIcon;  // file-type image, 0 for a folder, kNoIcon when the path is gone
  std::string SizeText;       // "Unknown", SizeWithComma(Size) or empty
  std::string TypeText;       // FindTypeByExt, "Folder" or empty
  EntryState State = EntryState::Idle;  // "Result" text and last-column image
  int32_t Level = -1;         // link: the entry's Level ...
  int32_t Index = 0;          // ... and its index in arrayTItemToUpload
  bool operator==(const UploadRow&) const = default;
};

class UploadListView {
 public:
  virtual ~UploadListView() = default;

  // Replaces every row (FillUploadList). An empty vector empties the view.
  virtual void setRows(const std::vector<UploadRow>& rows) = 0;
  // Sets the state of the row whose link names array index `entryIndex`; no effect when no
  // row names it.
  virtual void setRowState(int32_t entryIndex, EntryState state) = 0;
  // Sets every row's state as one batch, row by row (entering and leaving upload mode).
  virtual void setAllRowStates(const std::vector<EntryState>& states) = 0;
  // The progress of the row of `entryIndex` changed: UploadState's DrawItemProgress and
  // CurrentListIndex say whether it shows the bar. When no row does any more, the front drops
  // the last progress text ("0 KB (0%)") here, as part of the change, not while painting.
  virtual void repaintRow(int32_t entryIndex) = 0;
  // Column layout of upload mode on/off ("Result" shown, Size and Type hidden).
  virtual void setUploadColumns(bool uploadMode) = 0;

  // The list's total size in bytes, and whether it is not below the account's free space
  // (the front shows it in red then, TotalSizeColor).
  virtual void setTotalSize(int64_t totalBytes, bool exceedsFreeSpace) = 0;
  // Caption of tbUpload: "Upload" or "Resume".
  virtual void setUploadCaption(const std::string& caption) = 0;
  // tbClearAll, and tbUpload together with the menu item Upload1.
  virtual void setListCommandsEnabled(bool clearAllEnabled, bool uploadEnabled) = 0;
  // lUnavailable: uploading is not allowed for the account.
  virtual void setUnavailableVisible(bool visible) = 0;
  // Shows lwUploadFiles and hides the hint labels (the list stays visible once shown).
  virtual void showList() = 0;
  // iCheckbox visible when true, iCheckbox_unchecked when false.
  virtual void setClearAfterUploadChecked(bool checked) = 0;
};

// A view that draws nothing (headless fronts); fronts that show a part of it override that.
class NullUploadListView : public UploadListView {
 public:
  void setRows(const std::vector<UploadRow>&) override {}
  void setRowState(int32_t, EntryState) override {}
  void setAllRowStates(const std::vector<EntryState>&) override {}
  void repaintRow(int32_t) override {}
  void setUploadColumns(bool) override {}
  void setTotalSize(int64_t, bool) override {}
  void setUploadCaption(const std::string&) override {}
  void setListCommandsEnabled(bool, bool) override {}
  void setUnavailableVisible(bool) override {}
  void showList() override {}
  void setClearAfterUploadChecked(bool) override {}
};

}  // namespace zd
