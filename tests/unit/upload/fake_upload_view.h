/*
 * Implements UploadListView by storing each value the engine pushes in a private field instead of
 * drawing it, with getters that return copies of those fields. Every setter and getter locks the
 * same mutex, so a test thread can read while workers write. setRows replaces the whole row list
 * and counts how many times that happened. setRowState and setAllRowStates then edit the stored
 * rows in place, and repaintRow only logs the index it was given. setTotalSize keeps the formatted
 * text and colour that SizeWithComma and TotalSizeColor produce, so tests compare against the same
 * formatting the screen would get.
 */
#pragma once
// A recording upload list view for engine tests: keeps the rows and controls as the screen
// would show them. Thread-safe, so driver tests may read it while workers hand over changes.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "browser/size_text.h"
#include "upload/upload_view.h"

namespace zd::test {

class FakeUploadListView final : public UploadListView {
 public:
  void setRows(const std::vector<UploadRow>& rows) override {
    std::lock_guard<std::mutex> l(m_);
    rows_ = rows;
    ++fills_;
  }
  // Rows are matched by their Index field, not their position, because rows keep their array index
  // after removals. An index with no row changes nothing.
  void setRowState(int32_t entryIndex, EntryState state) override {
    std::lock_guard<std::mutex> l(m_);
    for (auto& r : rows_)
      if (r.Index == entryIndex) r.State = state;
  }
  void setAllRowStates(const std::vector<EntryState>& states) override {
    std::lock_guard<std::mutex> l(m_);
    // Pairs rows and states by position and stops at the shorter list, so extra states are
    // ignored.
    for (size_t i = 0; i < rows_.size() && i < states.size(); ++i) rows_[i].State = states[i];
  }
  void repaintRow(int32_t entryIndex) override {
    std::lock_guard<std::mutex> l(m_);
    // Keeps every call, duplicates included, in call order.
    repaints_.push_back(entryIndex);
  }
  void setUploadColumns(bool on) override {
    std::lock_guard<std::mutex> l(m_);
    uploadColumns_ = on;
  }
  void setTotalSize(int64_t bytes, bool exceedsFreeSpace) override {
    std::lock_guard<std::mutex> l(m_);
    totalText_ = SizeWithComma(bytes);
    totalColor_ = TotalSizeColor(exceedsFreeSpace);
  }
  void setUploadCaption(const std::string& c) override {
    std::lock_guard<std::mutex> l(m_);
    uploadCaption_ = c;
  }
  void setListCommandsEnabled(bool clearAll, bool upload) override {
    std::lock_guard<std::mutex> l(m_);
    clearAllEnabled_ = clearAll;
    uploadEnabled_ = upload;
  }
  void setUnavailableVisible(bool v) override {
    std::lock_guard<std::mutex> l(m_);
    unavailableVisible_ = v;
  }
  void showList() override {
    std::lock_guard<std::mutex> l(m_);
    listShown_ = true;
  }
  void setClearAfterUploadChecked(bool c) override {
    std::lock_guard<std::mutex> l(m_);
    clearAfterChecked_ = c;
  }

  // Getters return copies, so no caller keeps a reference into data a worker may replace.
  std::vector<UploadRow> rows() const {
    std::lock_guard<std::mutex> l(m_);
    return rows_;
  }
  std::vector<int32_t> repaints() const {
    std::lock_guard<std::mutex> l(m_);
    return repaints_;
  }
  int fills() const {
    std::lock_guard<std::mutex> l(m_);
    return fills_;
  }
  bool uploadColumns() const {
    std::lock_guard<std::mutex> l(m_);
    return uploadColumns_;
  }
  std::string totalText() const {
    std::lock_guard<std::mutex> l(m_);
    return totalText_;
  }
  Rgb totalColor() const {
    std::lock_guard<std::mutex> l(m_);
    return totalColor_;
  }
  std::string uploadCaption() const {
    std::lock_guard<std::mutex> l(m_);
    return uploadCaption_;
  }
  bool clearAllEnabled() const {
    std::lock_guard<std::mutex> l(m_);
    return clearAllEnabled_;
  }
  bool uploadEnabled() const {
    std::lock_guard<std::mutex> l(m_);
    return uploadEnabled_;
  }
  bool unavailableVisible() const {
    std::lock_guard<std::mutex> l(m_);
    return unavailableVisible_;
  }
  bool listShown() const {
    std::lock_guard<std::mutex> l(m_);
    return listShown_;
  }
  bool clearAfterChecked() const {
    std::lock_guard<std::mutex> l(m_);
    return clearAfterChecked_;
  }

 private:
  // mutable so the const getters can lock it.
  mutable std::mutex m_;
  std::vector<UploadRow> rows_;
  std::vector<int32_t> repaints_;
  int fills_ = 0;
  bool uploadColumns_ = false;
  std::string totalText_;
  Rgb totalColor_{1, 2, 3};
  // These starting values hold until the engine first sets the caption or the checkbox.
  std::string uploadCaption_ = "Upload";
  bool clearAllEnabled_ = false, uploadEnabled_ = false, unavailableVisible_ = false;
  bool listShown_ = false, clearAfterChecked_ = true;
};

}  // namespace zd::test
