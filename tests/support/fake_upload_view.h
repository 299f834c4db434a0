#pragma once
// A recording upload list view for engine tests: keeps the rows and controls as the screen
// would show them, and hands them out as one snapshot. Thread-safe, so driver tests may read it
// while workers hand over changes.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "browser/size_text.h"
#include "upload/upload_view.h"

namespace zd::test {

// What the upload list view shows at one moment.
struct UploadViewSnapshot {
  std::vector<UploadRow> rows;
  std::vector<int32_t> repaints;  // entry indexes, in order of the calls
  int fills = 0;                  // calls of setRows
  bool uploadColumns = false;
  std::string totalText;
  Rgb totalColor{1, 2, 3};
  std::string uploadCaption = "Upload";
  bool clearAllEnabled = false, uploadEnabled = false, unavailableVisible = false;
  bool listShown = false, clearAfterChecked = true;
};

class FakeUploadListView final : public UploadListView {
 public:
  UploadViewSnapshot snapshot() const {
    std::lock_guard<std::mutex> l(m_);
    return shown_;
  }

  void setRows(const std::vector<UploadRow>& rows) override {
    Change([&](UploadViewSnapshot& s) {
      s.rows = rows;
      ++s.fills;
    });
  }
  void setRowState(int32_t entryIndex, EntryState state) override {
    Change([&](UploadViewSnapshot& s) {
      for (auto& r : s.rows)
        if (r.Index == entryIndex) r.State = state;
    });
  }
  void setAllRowStates(const std::vector<EntryState>& states) override {
    Change([&](UploadViewSnapshot& s) {
      for (size_t i = 0; i < s.rows.size() && i < states.size(); ++i) s.rows[i].State = states[i];
    });
  }
  void repaintRow(int32_t entryIndex) override {
    Change([&](UploadViewSnapshot& s) { s.repaints.push_back(entryIndex); });
  }
  void setUploadColumns(bool on) override {
    Change([&](UploadViewSnapshot& s) { s.uploadColumns = on; });
  }
  void setTotalSize(int64_t bytes, bool exceedsFreeSpace) override {
    Change([&](UploadViewSnapshot& s) {
      s.totalText = SizeWithComma(bytes);
      s.totalColor = TotalSizeColor(exceedsFreeSpace);
    });
  }
  void setUploadCaption(const std::string& c) override {
    Change([&](UploadViewSnapshot& s) { s.uploadCaption = c; });
  }
  void setListCommandsEnabled(bool clearAll, bool upload) override {
    Change([&](UploadViewSnapshot& s) {
      s.clearAllEnabled = clearAll;
      s.uploadEnabled = upload;
    });
  }
  void setUnavailableVisible(bool v) override {
    Change([&](UploadViewSnapshot& s) { s.unavailableVisible = v; });
  }
  void showList() override {
    Change([&](UploadViewSnapshot& s) { s.listShown = true; });
  }
  void setClearAfterUploadChecked(bool c) override {
    Change([&](UploadViewSnapshot& s) { s.clearAfterChecked = c; });
  }

 private:
  template <typename F>
  void Change(F&& change) {
    std::lock_guard<std::mutex> l(m_);
    change(shown_);
  }

  mutable std::mutex m_;
  UploadViewSnapshot shown_;
};

}  // namespace zd::test
