#pragma once
// A scripted DesktopApp for the sign-in and browser tests: answers from fields, counts calls,
// and fails the next N calls of an operation on request. Any other operation fails the test.
// Thread-safe.
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

#include "support/stub_desktop_app.h"

namespace zd::test {

class FakeAccountService final : public StubDesktopApp {
 public:
  bool valid = true, banned = false, active = true, rightUpload = true;
  int64_t spaceLimit = 100 * 1048576LL, maxFileSize = 10 * 1048576LL, freeSpace = 60 * 1048576LL;
  ArrayOf_tns1_AccountItem folders;                   // getAllFolders
  std::map<int64_t, ArrayOf_tns1_AccountItem> items;  // getItems by folder id

  void failNext(const std::string& op, int n) {
    std::lock_guard<std::mutex> l(m_);
    failures_[op] = n;
  }
  int calls(const std::string& op) {
    std::lock_guard<std::mutex> l(m_);
    return calls_[op];
  }
  // Holds every call of `op` until release() (to catch a worker mid-flight).
  void hold(const std::string& op) {
    std::lock_guard<std::mutex> l(m_);
    held_ = op;
  }
  // Waits until `op` has been entered `n` times.
  void waitForCalls(const std::string& op, int n) {
    std::unique_lock<std::mutex> l(m_);
    cv_.wait(l, [&] { return calls_[op] >= n; });
  }
  void release() {
    {
      std::lock_guard<std::mutex> l(m_);
      held_.clear();
    }
    cv_.notify_all();
  }

  bool isExistsLoginPassword(const std::string&, const std::string&) override {
    return Enter("isExistsLoginPassword", valid);
  }
  bool isAccountBanned(const std::string&, const std::string&) override {
    return Enter("isAccountBanned", banned);
  }
  bool isAccountActive(const std::string&, const std::string&) override {
    return Enter("isAccountActive", active);
  }
  bool hasRightUpload() override { return Enter("hasRightUpload", rightUpload); }
  int64_t getSpaceLimit(const std::string&, const std::string&) override {
    return Enter("getSpaceLimit", spaceLimit);
  }
  int64_t getMaxFileSize(const std::string&, const std::string&) override {
    return Enter("getMaxFileSize", maxFileSize);
  }
  int64_t getFreeSpace(const std::string&, const std::string&) override {
    return Enter("getFreeSpace", freeSpace);
  }
  ArrayOf_tns1_AccountItem getAllFolders(const std::string&, const std::string&) override {
    return Enter("getAllFolders", folders);
  }
  ArrayOf_tns1_AccountItem getItems(const std::string&, const std::string&, int64_t id) override {
    return Enter("getItems", items[id]);
  }

 private:
  template <typename T>
  T Enter(const std::string& op, const T& answer) {
    std::unique_lock<std::mutex> l(m_);
    ++calls_[op];
    cv_.notify_all();
    cv_.wait(l, [&] { return held_ != op; });
    if (failures_[op] > 0) {
      --failures_[op];
      throw ServiceError("service down");
    }
    return answer;
  }

  std::mutex m_;
  std::condition_variable cv_;
  std::map<std::string, int> failures_, calls_;
  std::string held_;
};

}  // namespace zd::test
