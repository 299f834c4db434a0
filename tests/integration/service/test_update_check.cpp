// The update check against the reference service: the answers 211 and 212 for a check the user
// asked for and for the automatic one, the five attempts of an unreachable service, and the
// lifetime of a check held by several owners.
#include "service/update_check.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "core/file_util.h"
#include "service/soap_desktop_app.h"
#include "service/soap_transport.h"
#include "support/fakes.h"
#include "support/refservice_fixture.h"

namespace zd {
namespace {

// The web root given to the checker. kDownload below appends the download page's path to it.
const char* kWeb = "http://web.example";

// Returns an empty list if the log file was never created, meaning nothing was logged. Otherwise
// it returns each record's text in order.
std::vector<std::string> LogTexts(const EventLog& log) {
  std::vector<std::string> out;
  if (!FileExists(log.logFile())) return out;
  for (const auto& r : log.ReadAll()) out.push_back(r.LogText);
  return out;
}

// Message boxes that block until the test lets them go, answering from a script.
class GatedDialogs final : public Dialogs {
 public:
  // Records the caption and wakes any WaitShown, then blocks until a Release is available, uses it
  // up, and answers No. Releases given before a dialog appears are counted, so each one lets
  // exactly one dialog through.
  DialogResult show(const std::string& caption, const std::string&, DialogIcon,
                    DialogButtons) override {
    std::unique_lock<std::mutex> lock(mutex_);
    shown_.push_back(caption);
    cv_.notify_all();
    cv_.wait(lock, [&] { return released_ > 0; });
    --released_;
    return DialogResult::No;
  }
  void closeByCaption(const std::string&) override {}
  // Blocks until at least n dialogs have been shown, counting from the start.
  void WaitShown(size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [&] { return shown_.size() >= n; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++released_;
    cv_.notify_all();
  }
  // Returns a copy taken under the lock, so the caller can read it while dialogs keep appearing.
  std::vector<std::string> shown() {
    std::lock_guard<std::mutex> lock(mutex_);
    return shown_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> shown_;
  int released_ = 0;
};

// A user-interface thread that keeps handed-over steps until the test runs them (or never).
class QueuedUiThread final : public UiThread {
 public:
  // Only post is deferred; runSync runs the step at once on the calling thread.
  void runSync(std::function<void()> fn) override { fn(); }
  void post(std::function<void()> fn) override {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(fn));
    cv_.notify_all();
  }
  // Reports every thread as not being the user-interface thread.
  bool isUiThread() const override { return false; }
  void WaitQueued() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [&] { return !queue_.empty(); });
  }
  // Swaps the queue out under the lock and runs the steps without it, so a step may post again
  // without deadlocking.
  void RunAll() {
    std::deque<std::function<void()>> q;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      q.swap(queue_);
    }
    for (auto& f : q) f();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
};

// log is declared after dir and clock because its initializer uses both, and members are
// initialized in declaration order.
struct CheckRun {
  test::TempDir dir;
  test::FakeClock clock;
  EventLog log{dir.file("errors.log"), &clock};
  test::RecordingDialogs dialogs;
  test::RecordingShell shell;
  test::InlineUiThread ui;
  ServiceProxyHolder proxy;

  // The holder starts empty and is filled through replace.
  explicit CheckRun(const std::string& serviceRoot) {
    proxy.replace(CreateServiceProxy(DefaultUserOptions(), ServiceEndpointAt(serviceRoot)));
  }
  // Lets a test substitute its own dialogs and UI thread. The overload without arguments uses the
  // recording dialogs and the inline UI thread.
  UpdateCheckDeps Deps(Dialogs& d, UiThread& u) { return {proxy, log, clock, d, shell, u, kWeb}; }
  UpdateCheckDeps Deps() { return Deps(dialogs, ui); }
};

struct AnswerCase {
  const char* name;
  int64_t serviceVersion;
  bool byUser;
  // Only used when a question is actually asked.
  DialogResult answer;  // to the question, when one is asked
  std::vector<std::string> captions;
  std::vector<std::string> opened;
  UpdateOutcome outcome;
};

// One reference service is shared by all cases in the table. Each case sets the service's version
// through admin before it runs.
class UpdateAnswers : public ::testing::TestWithParam<AnswerCase> {
 protected:
  static void SetUpTestSuite() { service_ = new test::RefService(); }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }
  static test::RefService* service_;
};
test::RefService* UpdateAnswers::service_ = nullptr;

TEST_P(UpdateAnswers, ShowsTheResultOnceAndKeepsTheAnswer) {
  const AnswerCase& c = GetParam();
  service_->admin("/admin/version?value=" + std::to_string(c.serviceVersion));
  CheckRun run(service_->url());
  run.dialogs.answer(c.answer);
  UpdateChecker checker(run.Deps());
  // WaitForRunning returns only after the started check has ended, so the outcome and the dialogs
  // can be read right after it.
  auto check = checker.Start(c.byUser);
  checker.WaitForRunning();

  EXPECT_EQ(checker.LatestVersion.load(), c.serviceVersion);
  std::vector<std::string> captions;
  for (const auto& d : run.dialogs.shown()) captions.push_back(d.caption);
  EXPECT_EQ(captions, c.captions);
  EXPECT_EQ(run.shell.opened(), c.opened);
  ASSERT_TRUE(check->Outcome().has_value());
  EXPECT_EQ(*check->Outcome(), c.outcome);
  // No log records means the service answered on the first attempt.
  EXPECT_TRUE(LogTexts(run.log).empty());
  // The question's text, icon and buttons are checked only when a question was asked, not for the
  // no-update box.
  if (!run.dialogs.shown().empty() && c.outcome != UpdateOutcome::NoUpdateShown) {
    EXPECT_EQ(run.dialogs.shown()[0].text, kNewVersionText);
    EXPECT_EQ(run.dialogs.shown()[0].icon, DialogIcon::Question);
    EXPECT_EQ(run.dialogs.shown()[0].buttons, DialogButtons::YesNo);
  }
}

const std::string kDownload = std::string(kWeb) + "/zoroduzo";

// Version 211 matches the client. A manual check then shows the no-update box and an automatic one
// stays silent. 212 is newer and always asks, opening kDownload only on Yes. 0 and -5 are treated
// like no update.
INSTANTIATE_TEST_SUITE_P(Table, UpdateAnswers,
                         ::testing::Values(AnswerCase{"same_version_manual_says_no_updates",
                                                      211,
                                                      true,
                                                      DialogResult::Ok,
                                                      {kNoUpdateCaption},
                                                      {},
                                                      UpdateOutcome::NoUpdateShown},
                                           AnswerCase{"same_version_automatic_is_silent",
                                                      211,
                                                      false,
                                                      DialogResult::Ok,
                                                      {},
                                                      {},
                                                      UpdateOutcome::Silent},
                                           AnswerCase{"newer_manual_yes_opens_download_page",
                                                      212,
                                                      true,
                                                      DialogResult::Yes,
                                                      {kNewVersionCaption},
                                                      {kDownload},
                                                      UpdateOutcome::NewVersionOpened},
                                           AnswerCase{"newer_automatic_yes_opens_download_page",
                                                      212,
                                                      false,
                                                      DialogResult::Yes,
                                                      {kNewVersionCaption},
                                                      {kDownload},
                                                      UpdateOutcome::NewVersionOpened},
                                           AnswerCase{"newer_automatic_no_opens_nothing",
                                                      212,
                                                      false,
                                                      DialogResult::No,
                                                      {kNewVersionCaption},
                                                      {},
                                                      UpdateOutcome::NewVersionDeclined},
                                           AnswerCase{"zero_manual_is_no_update",
                                                      0,
                                                      true,
                                                      DialogResult::Ok,
                                                      {kNoUpdateCaption},
                                                      {},
                                                      UpdateOutcome::NoUpdateShown},
                                           AnswerCase{"negative_automatic_is_silent",
                                                      -5,
                                                      false,
                                                      DialogResult::Ok,
                                                      {},
                                                      {},
                                                      UpdateOutcome::Silent}),
                         [](const ::testing::TestParamInfo<AnswerCase>& i) {
                           // Each instance is named after the case's name field.
                           return std::string(i.param.name);
                         });

TEST(UpdateCheck, UnreachableServiceLogsFiveAttemptsAndKeepsTheVersion) {
  // Port 1 on loopback gives the check an unreachable service.
  CheckRun run("http://127.0.0.1:1");
  UpdateChecker checker(run.Deps());
  checker.Start(true);
  checker.WaitForRunning();

  const auto lines = LogTexts(run.log);
  ASSERT_EQ(lines.size(), 5u);
  // Each attempt logs a line that begins with its number, from (1) to (5).
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(lines[i].rfind("TCheckUpdateThread.Execute (" + std::to_string(i + 1) + "): ", 0), 0u)
        << lines[i];
  // There are four waits of 10000 on the fake clock between the five attempts, and none after the
  // last.
  EXPECT_EQ(run.clock.sleeps(), (std::vector<int64_t>{10000, 10000, 10000, 10000}));
  // With no answer, the known version stays at 211, and the manual check still reports no update.
  EXPECT_EQ(checker.LatestVersion.load(), 211);
  ASSERT_EQ(run.dialogs.shown().size(), 1u);
  EXPECT_EQ(run.dialogs.shown()[0].caption, kNoUpdateCaption);
}

TEST(UpdateCheck, CommandLineReportTellsAnAnswerFromNoAnswer) {
  test::RefService service;
  service.admin("/admin/version?value=212");
  CheckRun up(service.url());
  // answered tells a reply apart from a failure. When there is no answer, latest falls back to 211
  // and newer is false.
  const UpdateCheckReport r = CheckForUpdate(up.proxy, up.log, up.clock);
  EXPECT_TRUE(r.answered);
  EXPECT_TRUE(r.newer);
  EXPECT_EQ(r.latest, 212);

  CheckRun down("http://127.0.0.1:1");
  const UpdateCheckReport none = CheckForUpdate(down.proxy, down.log, down.clock);
  EXPECT_FALSE(none.answered);
  EXPECT_FALSE(none.newer);
  EXPECT_EQ(none.latest, 211);
}

// A sign-in waits for the check held by the reference while the user looks at its question;
// meanwhile the user starts another check, which replaces the reference. The waiter's copy keeps
// the first check alive until it has ended.
TEST(UpdateCheck, WaiterKeepsAReplacedCheckAlive) {
  test::RefService service;
  service.admin("/admin/version?value=212");
  CheckRun run(service.url());
  GatedDialogs gated;
  UpdateChecker checker(run.Deps(gated, run.ui));
  // An automatic check against version 212 asks its question, and the gated dialog holds it open.
  auto first = checker.Start(false);
  gated.WaitShown(1);

  std::atomic<bool> waited{false};
  std::thread signIn([&] {
    checker.WaitForRunning();
    waited = true;
  });
  // Once the waiter holds its copy (the reference, the running list, `first` and the waiter's),
  // the reference moves on to a new check and the test lets go of its own.
  while (first.use_count() < 4) std::this_thread::yield();
  first.reset();
  // The manual check replaces the reference, and the only owner of the first check left is the
  // waiter's copy.
  auto second = checker.Start(true);
  gated.Release();  // the first question
  gated.WaitShown(2);
  gated.Release();  // the second question
  // The sign-in returns only after the first check has ended.
  signIn.join();
  checker.WaitForRunning();
  EXPECT_TRUE(waited);
  EXPECT_EQ(gated.shown(), (std::vector<std::string>{kNewVersionCaption, kNewVersionCaption}));
  ASSERT_TRUE(second->Outcome().has_value());
  // The gated dialog answers No, so the second check ends as declined.
  EXPECT_EQ(*second->Outcome(), UpdateOutcome::NewVersionDeclined);
}

// The program ends while a result waits for the user-interface thread: terminating the check
// does not wait for that thread, and the queued step shows nothing when it runs later.
TEST(UpdateCheck, TerminatedCheckEndsWithoutTheUserInterfaceThread) {
  test::RefService service;
  service.admin("/admin/version?value=212");
  CheckRun run(service.url());
  QueuedUiThread queued;
  {
    UpdateChecker checker(run.Deps(run.dialogs, queued));
    auto check = checker.Start(true);
    // The check has handed its result to the UI thread, and that step has not run.
    queued.WaitQueued();
    // Terminating does not run the queued step, so the check ends without an outcome.
    checker.TerminateAll();
    check->WaitFor();
    EXPECT_FALSE(check->Outcome().has_value());
  }
  // The checker is already destroyed here. The queued step runs now and must show nothing.
  queued.RunAll();
  EXPECT_TRUE(run.dialogs.shown().empty());
}

}  // namespace
}  // namespace zd

namespace zd {
namespace {

// A call that waits for a slow service ends soon after its thread's stop is cancelled.
TEST(ScopedCallCancel, EndsACallInFlight) {
  test::RefService service;
  // Holds the next version call for a whole minute.
  service.admin("/admin/fail?op=getCurrentZoroduzoVersion&n=1&kind=delay&ms=60000");
  auto proxy = CreateServiceProxy(DefaultUserOptions(), ServiceEndpointAt(service.url()));
  CancelToken stop;
  std::atomic<bool> cancelledSeen{false};
  std::thread caller([&] {
    // The scope links the token to calls made on this thread.
    ScopedCallCancel scope(&stop);
    try {
      proxy->getCurrentZoroduzoVersion();
    } catch (const OperationCancelled&) {
      cancelledSeen = true;
    }
  });
  // Spins until the service has counted the call, so the cancel below hits a call in flight, not
  // one that has not started yet.
  while (service.admin("/admin/counters").find("soap.getCurrentZoroduzoVersion=1") ==
         std::string::npos)
    std::this_thread::yield();
  stop.cancel();
  caller.join();  // without the scope this would wait the whole minute
  EXPECT_TRUE(cancelledSeen);
}

}  // namespace
}  // namespace zd
