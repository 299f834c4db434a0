#pragma once
// A DesktopApp for the folder-operation tests: the six operations answer from a script (one
// step per call, "raise" throws), record their arguments, and fall back to success. Every other
// operation fails the test. Thread-safe.
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/stub_desktop_app.h"

namespace zd::test {

class FakeOpsService final : public StubDesktopApp {
 public:
  static constexpr const char* kRaise = "\x01raise";

  // Answers of the next calls of `op`, in order: kRaise, or the text of the answer ("true" /
  // "false" for creatNewFolder, the refusal text for pasteFilesDirs, anything for procedures).
  void script(const std::string& op, std::vector<std::string> steps) {
    std::lock_guard<std::mutex> l(m_);
    for (auto& s : steps) steps_[op].push_back(std::move(s));
  }
  // "op(arg,arg,...)" per call, in order.
  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> l(m_);
    return calls_;
  }

  bool creatNewFolder(const std::string&, const std::string&, int64_t dirID,
                      const std::string& name) override {
    return Step("creatNewFolder(" + std::to_string(dirID) + "," + name + ")", "true") == "true";
  }
  void renameFile(const std::string&, const std::string&, int64_t id,
                  const std::string& name) override {
    Step("renameFile(" + std::to_string(id) + "," + name + ")", "");
  }
  void renameFolder(const std::string&, const std::string&, int64_t id,
                    const std::string& name) override {
    Step("renameFolder(" + std::to_string(id) + "," + name + ")", "");
  }
  void deleteFile(const std::string&, const std::string&, int64_t id) override {
    Step("deleteFile(" + std::to_string(id) + ")", "");
  }
  void deleteFolder(const std::string&, const std::string&, int64_t id) override {
    Step("deleteFolder(" + std::to_string(id) + ")", "");
  }
  std::string pasteFilesDirs(const std::string&, const std::string&, int64_t to, bool copy,
                             const ArrayOf_xsd_long& files, const ArrayOf_xsd_long& dirs) override {
    return Step("pasteFilesDirs(" + std::to_string(to) + "," + (copy ? "copy" : "move") + ",[" +
                    Join(files) + "],[" + Join(dirs) + "])",
                "");
  }

 private:
  static std::string Join(const ArrayOf_xsd_long& ids) {
    std::string out;
    for (int64_t id : ids) out += (out.empty() ? "" : ",") + std::to_string(id);
    return out;
  }
  std::string Step(const std::string& call, const std::string& fallback) {
    std::lock_guard<std::mutex> l(m_);
    calls_.push_back(call);
    const std::string op = call.substr(0, call.find('('));
    auto& q = steps_[op];
    if (q.empty()) return fallback;
    std::string s = q.front();
    q.pop_front();
    if (s == kRaise) throw ServiceError("connection reset");
    return s;
  }

  std::mutex m_;
  std::map<std::string, std::deque<std::string>> steps_;
  std::vector<std::string> calls_;
};

}  // namespace zd::test
