/*
 * Drives LoginController against a fake account service through pairs of LoginClick and
 * WaitAndEvaluate. Each test inspects what the attempt left behind: view states, dialog captions,
 * pages handed to the shell, event-log lines, the session and the options file. The fixture gives
 * every test its own temporary directory, a fake clock whose sleeps are recorded, and a proxy that
 * holds the fake service. The tests cover retries of failing service calls, ban checks, cancelled
 * and overlapping attempts, inactive accounts, remember-me persistence, and the headless wait.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "core/file_util.h"
#include "fake_account_service.h"
#include "browser/login_thread.h"
#include "service/md5.h"
#include "support/fakes.h"

namespace zd {
namespace {

using test::FakeAccountService;

// Records each view transition as a word, so a test can compare the whole sequence of states.
class RecordingLoginView final : public LoginView {
 public:
  void ShowWaiting() override { states.push_back("waiting"); }
  void ShowInput() override { states.push_back("input"); }
  void CloseAccepted() override { states.push_back("accepted"); }
  std::vector<std::string> states;
};

class LoginTest : public ::testing::Test {
 protected:
  // log is built in the initializer list from dir and clock. This works because both are declared
  // before log, and members are initialised in declaration order.
  LoginTest() : log(dir.file("errors.log"), &clock) {
    paths = MakeAppPaths(dir.path());
    options = DefaultUserOptions();
    service = std::make_shared<FakeAccountService>();
    proxy.replace(service);
  }
  // Each call builds a fresh LoginDeps that refers to the fixture's members, so a change to
  // options or session made before it is seen by the controller.
  LoginDeps Deps() {
    return LoginDeps{
        session, options, paths, log, clock, dialogs, shell, proxy, "http://web.example", {}};
  }
  std::vector<std::string> LogTexts() {
    std::vector<std::string> out;
    for (const auto& r : log.ReadAll()) out.push_back(r.LogText);
    return out;
  }
  // Dialog captions in the order they were shown.
  std::vector<std::string> Captions() {
    std::vector<std::string> out;
    for (const auto& d : dialogs.shown()) out.push_back(d.caption);
    return out;
  }

  test::TempDir dir;
  test::FakeClock clock;
  EventLog log;
  AppPaths paths;
  TUserOptions options;
  test::RecordingDialogs dialogs;
  test::RecordingShell shell;
  std::shared_ptr<FakeAccountService> service;
  ServiceProxyHolder proxy;
  SessionState session;
  RecordingLoginView view;
};

// Five failed calls are logged with their attempt numbers 1 to 5, followed by one final line,
// which makes six. Retrying pauses 10000 ms between attempts, which gives four pauses for five
// attempts. Only one error box is shown.
TEST_F(LoginTest, ServiceDownGivesFiveLogLinesAndOneErrorBox) {
  service->failNext("isExistsLoginPassword", 5);
  LoginController c(Deps(), view);
  c.LoginClick("a@b.c", "pw", false);
  c.WaitAndEvaluate();
  const auto logs = LogTexts();
  ASSERT_EQ(logs.size(), 6u);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(logs[i], "TLoginThread.Execute>isExistsLoginPassword (" + std::to_string(i + 1) +
                           "): service down");
  EXPECT_EQ(logs[5], "TLoginThread.Execute: Cannot execute isExistsLoginPassword.");
  EXPECT_EQ(Captions(), std::vector<std::string>{"Unexpected error"});
  const auto sleeps = clock.sleeps();
  EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 10000), 4);
  EXPECT_FALSE(session.SignedIn);
  EXPECT_EQ(view.states, (std::vector<std::string>{"waiting", "input"}));
}

// The first attempt is answered as banned and stops before the upload-right check.
TEST_F(LoginTest, FailedStandingCheckKeepsThePreviousAttemptsValue) {
  service->banned = true;
  LoginController c(Deps(), view);
  c.LoginClick("a@b.c", "pw", false);
  c.WaitAndEvaluate();
  EXPECT_EQ(service->calls("hasRightUpload"), 0);  // a banned account is not asked
  EXPECT_EQ(Captions(), std::vector<std::string>{"Account is banned"});

  service->banned = false;
  // All five ban checks fail on the second attempt. That gives the "Unexpected error" box and then
  // the stored "banned" answer's box again.
  service->failNext("isAccountBanned", 5);
  c.LoginClick("a@b.c", "pw", false);
  c.WaitAndEvaluate();
  // The check failed for good, so the earlier "banned" answer still stands.
  EXPECT_EQ(Captions(), (std::vector<std::string>{"Account is banned", "Unexpected error",
                                                  "Account is banned"}));
  EXPECT_FALSE(session.SignedIn);
}

// hold blocks the worker inside its first call, and waitForCalls makes sure it got there before
// the test cancels it.
TEST_F(LoginTest, CancelledAttemptIsNeverEvaluatedAndTheNextWaitsForIt) {
  LoginController c(Deps(), view);
  service->hold("isExistsLoginPassword");
  c.LoginClick("a@b.c", "pw", false);
  service->waitForCalls("isExistsLoginPassword", 1);
  // While a worker runs, the timer tick reports the attempt as not yet finished.
  EXPECT_FALSE(c.Timer1Timer());
  c.Cancel();
  EXPECT_TRUE(c.LoginDone());
  EXPECT_FALSE(c.TimerActive());
  c.LoginClick("a@b.c", "wrong", false);  // returns although the abandoned worker still runs
  EXPECT_FALSE(c.Timer1Timer());
  // The second attempt's worker waits for the abandoned one to finish, so the call count stays at
  // 1 until release.
  EXPECT_EQ(service->calls("isExistsLoginPassword"), 1);  // the new worker has not started
  // valid is set to false before release, so the second attempt fails the password check and shows
  // "Login error".
  service->valid = false;
  service->release();  // the abandoned worker ends at its stop check
  c.WaitAndEvaluate();
  EXPECT_EQ(service->calls("isExistsLoginPassword"), 2);
  EXPECT_EQ(service->calls("isAccountBanned"), 0);  // the stopped worker went no further
  EXPECT_EQ(Captions(), std::vector<std::string>{"Login error"});
  EXPECT_FALSE(session.SignedIn);
  EXPECT_EQ(view.states, (std::vector<std::string>{"waiting", "input", "waiting", "input"}));
}

// While the held attempt runs, the second click changes nothing: the session keeps the first login
// and the view goes straight from waiting to accepted.
TEST_F(LoginTest, LoginClickIsIgnoredWhileAnAttemptRuns) {
  LoginController c(Deps(), view);
  service->hold("isExistsLoginPassword");
  c.LoginClick("a@b.c", "pw", false);
  c.LoginClick("other@b.c", "pw", false);
  EXPECT_EQ(session.UserLogin(), "a@b.c");
  service->release();
  c.WaitAndEvaluate();
  EXPECT_TRUE(session.SignedIn);
  EXPECT_EQ(view.states, (std::vector<std::string>{"waiting", "accepted"}));
}

// An inactive account opens its account page in the shell instead of showing a dialog. In the
// login, + and & are percent-encoded and @ is kept. The password is sent in its md5 form.
TEST_F(LoginTest, InactiveAccountOpensTheEncodedAccountPage) {
  service->active = false;
  LoginController c(Deps(), view);
  c.LoginClick("a+b&c@x.org", "pw", false);
  c.WaitAndEvaluate();
  ASSERT_EQ(shell.opened().size(), 1u);
  EXPECT_EQ(shell.opened()[0],
            "http://web.example/index.jsp?login=a%2Bb%26c@x.org&password=" + passwordToMD5("pw"));
  EXPECT_TRUE(dialogs.shown().empty());
  EXPECT_FALSE(session.SignedIn);
}

// Remember-me on a real options file: what the file holds after the evaluation.
TEST_F(LoginTest, RememberMeTransitions) {
  // Remembered passwords are stored in md5 form, so the expected values are built from it.
  const std::string md5 = passwordToMD5("secret");
  const struct {
    const char* label;
    bool rememberBefore;
    const char* savedBefore;
    bool ticked;
    bool valid, banned;
    const char* password;  // typed, or the remembered md5 form
    // Whether the attempt writes the options file at all. A failed password, or an unchanged
    // remembered login, leaves no file.
    bool fileWritten;
    bool rememberAfter;
    const char* savedAfter;
  } cases[] = {
      {"ticked: remembered", false, "", true, true, false, "secret", true, true, "me@x.org"},
      {"ticked, banned: still remembered", false, "", true, true, true, "secret", true, true,
       "me@x.org"},
      {"ticked, wrong password: nothing", false, "", true, false, false, "bad", false, false, ""},
      {"unticked after ticked: forgotten", true, "me@x.org", false, true, false, "secret", true,
       false, ""},
      {"remembered md5 signs in unchanged", true, "me@x.org", true, true, false, nullptr, false,
       true, "me@x.org"},
      {"other account replaces the saved one", true, "old@x.org", true, true, false, "secret", true,
       true, "me@x.org"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The file is removed first, so fileWritten shows only this case's write.
    std::remove(paths.OptionsFile.c_str());
    options = DefaultUserOptions();
    options.RememberMe = c.rememberBefore;
    options.SavedLogin = c.savedBefore;
    options.SavedPassword = c.rememberBefore ? md5 : "";
    service->valid = c.valid;
    service->banned = c.banned;
    LoginController controller(Deps(), view);
    // A null password stands for the remembered md5, typed back as the password.
    controller.LoginClick("me@x.org", c.password ? c.password : md5, c.ticked);
    controller.WaitAndEvaluate();
    ASSERT_EQ(FileExists(paths.OptionsFile), c.fileWritten);
    if (!c.fileWritten) continue;
    TUserOptions stored;
    GetUserOptions(stored, paths.OptionsFile, log, [] { return std::nullopt; });
    EXPECT_EQ(stored.RememberMe, c.rememberAfter);
    EXPECT_EQ(stored.SavedLogin, c.savedAfter);
    EXPECT_EQ(stored.SavedPassword, c.rememberAfter ? md5 : "");
    // Every case that writes the file also leaves the session holding the md5 form.
    EXPECT_EQ(session.UserPassword(), md5);
  }
}

// The headless wait polls every 500 ms like the window's timer, but the end of the attempt it
// waits for wakes it: each wait is handed that attempt's token (this clock only returns once the
// token is cancelled, and counts a wait without one as a fault).
TEST_F(LoginTest, HeadlessWaitEndsWhenTheAttemptEnds) {
  // Only sleeps of the poll interval are counted, and each one blocks on its token for up to 30 s.
  struct TokenOnlyClock final : Clock {
    std::chrono::system_clock::time_point now() override { return {}; }
    int64_t monotonicMs() override { return 0; }
    bool sleep(std::chrono::milliseconds ms, CancelToken* token) override {
      if (ms != kLoginPollInterval) return true;  // a pause between attempts: none here
      if (!token) {
        ++untokened;
        return true;
      }
      ++woken;
      return token->waitFor(std::chrono::seconds(30));
    }
    std::atomic<int> untokened{0}, woken{0};
  } tokenClock;
  LoginController c(LoginDeps{session, options, paths, log, tokenClock, dialogs, shell, proxy,
                              "http://web.example", {}},
                    view);
  c.LoginClick("a@b.c", "pw", false);
  c.WaitAndEvaluate();
  EXPECT_EQ(tokenClock.untokened, 0);
  // At most one wait happens, because the end of the attempt wakes it through the token.
  EXPECT_LE(tokenClock.woken, 1);
  EXPECT_TRUE(session.SignedIn);
}

}  // namespace
}  // namespace zd
