#pragma once
// The port through which the upload engine writes the upload list view and the controls
// around it. src/ui implements it with Qt; engine tests use a recording fake
// (tests/unit/upload/fake_upload_view.h); the command-line front uses NullUploadListView.
//
// Every method is called on the user-interface thread only (workers hand their changes over
// through UiThread), so implementations need no locking of their own.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zd {

// Text colours as colour values (0x00BBGGRR).
inline constexpr int kColorBlack = 0;
inline constexpr int kColorRed = 255;
inline constexpr int kColorGreen = 32768;

// Icon index of a row without any icon before its caption.
inline constexpr int kNoIcon = -1;

// One row of the upload list view, in array order of the entries that are not removed.
struct UploadRow {
  std::string Caption;        // four blanks per level below the top, then the name
  int CaptionIcon = kNoIcon;  // file-type image, 0 for a folder, kNoIcon when the path is gone
  std::string StateText;      // "Result" column
  std::string SizeText;       // "Unknown", SizeWithComma(Size) or empty
  std::string TypeText;       // FindTypeByExt, "Folder" or empty
  int StateIcon = 49;         // last column
  int32_t Level = -1;         // link: the entry's Level ...
  int32_t Index = 0;          // ... and its index in arrayTItemToUpload
  bool operator==(const UploadRow&) const = default;
};

class UploadListView {
 public:
  virtual ~UploadListView() = default;

  // Replaces every row (FillUploadList). An empty vector empties the view.
  virtual void setRows(const std::vector<UploadRow>& rows) = 0;
  // Sets the state text and last-column icon of the row whose link names array index
  // `entryIndex`; no effect when no row names it.
  virtual void setRowState(int32_t entryIndex, const std::string& stateText, int stateIcon) = 0;
  // Sets every row's state text and icon as one batch (entering and leaving upload mode).
  virtual void setAllRowStates(const std::vector<std::pair<std::string, int>>& states) = 0;
  // Asks for the row of `entryIndex` to be painted again (progress bar).
  virtual void repaintRow(int32_t entryIndex) = 0;
  // Column layout of upload mode on/off ("Result" shown, Size and Type hidden).
  virtual void setUploadColumns(bool uploadMode) = 0;

  // lTotalSize: text and colour value.
  virtual void setTotalSize(const std::string& text, int color) = 0;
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
  void setRowState(int32_t, const std::string&, int) override {}
  void setAllRowStates(const std::vector<std::pair<std::string, int>>&) override {}
  void repaintRow(int32_t) override {}
  void setUploadColumns(bool) override {}
  void setTotalSize(const std::string&, int) override {}
  void setUploadCaption(const std::string&) override {}
  void setListCommandsEnabled(bool, bool) override {}
  void setUnavailableVisible(bool) override {}
  void showList() override {}
  void setClearAfterUploadChecked(bool) override {}
};

}  // namespace zd
