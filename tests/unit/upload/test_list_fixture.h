#pragma once
// The objects an upload list test needs: fresh state, a recording view, dialogs and clock, a
// log in a temporary folder and a per-user folder for the saved files.
#include <deque>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "browser/account_state.h"
#include "core/event_log.h"
#include "core/paths.h"
#include "service/service_proxy.h"
#include "service/session.h"
#include "support/fakes.h"
#include "support/stub_desktop_app.h"
#include "support/fake_upload_view.h"
#include "upload/resume_sessions.h"
#include "upload/upload_list.h"
#include "upload/upload_state.h"

namespace zd::test {

// A service whose uploadCancelFile answers from a script: each entry is an error message to
// throw, or "" for success (the default once the script is used up). Every other operation
// fails the test.
class CancelOnlyService final : public StubDesktopApp {
 public:
  void script(std::vector<std::string> answers) {
    std::lock_guard<std::mutex> l(m_);
    answers_.assign(answers.begin(), answers.end());
  }
  std::vector<int64_t> cancelled() const {
    std::lock_guard<std::mutex> l(m_);
    return calls_;
  }
  void uploadCancelFile(const std::string&, const std::string&, int64_t fileId) override {
    std::string answer;
    {
      std::lock_guard<std::mutex> l(m_);
      calls_.push_back(fileId);
      if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
      }
    }
    if (!answer.empty()) throw ServiceError(answer);
  }

 private:
  mutable std::mutex m_;
  std::deque<std::string> answers_;
  std::vector<int64_t> calls_;
};

struct ListFixture {
  ListFixture() : log(dir.file("errors.log"), &clock) {
    paths.UserFolder = dir.file("user");
    paths.UploadListFile = paths.UserFolder + "/uploadList.str";
    paths.ResumeSessionsFile = paths.UserFolder + "/uploadSessions.ruf";
    paths.IncompletedFolder = paths.UserFolder + "/incompleted";
    session.setCredentials("user@example.com", "md5:00");
    session.UploadAllowed = true;
    limits.FreeSpace = int64_t{1} << 40;
    proxy.replace(service);
  }

  std::vector<std::string> logTexts() const {
    std::vector<std::string> texts;
    if (!std::filesystem::exists(log.logFile())) return texts;
    for (const auto& r : log.ReadAll()) texts.push_back(r.LogText);
    return texts;
  }
  // A tree of files and folders under the temporary folder ("tree/..."), made from relative
  // paths; a path ending in "/" is a folder.
  std::string makeTree(const std::string& root, const std::vector<std::string>& paths) {
    std::string base = dir.file(root);
    std::filesystem::create_directories(base);
    for (const auto& p : paths) {
      if (!p.empty() && p.back() == '/')
        std::filesystem::create_directories(base + "/" + p);
      else
        WriteFile(base + "/" + p, std::string(p.size(), 'x'));
    }
    return base;
  }

  TempDir dir;
  FakeClock clock;
  EventLog log;
  UploadState state;
  FakeUploadListView view;
  RecordingDialogs dialogs;
  InlineUiThread ui;
  AccountLimits limits;
  SessionState session;
  std::shared_ptr<CancelOnlyService> service = std::make_shared<CancelOnlyService>();
  ServiceProxyHolder proxy;
  AppPaths paths;
  UploadContext ctx{state, view, log, dialogs, ui, clock, limits, session, proxy, paths};
  ResumeSessions resume{ctx};
  UploadList list{ctx, &resume};
};

}  // namespace zd::test
