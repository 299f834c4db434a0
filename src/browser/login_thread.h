#pragma once
// The sign-in sequence: the worker TLoginThread that asks the service about the credentials and
// the account's standing, and LoginController, the login window's logic (LoginClick, the
// 500 ms evaluation Timer1Timer, Cancel, UpdateSavedLogin). The window itself only draws the
// states that LoginView names.
//
// Threads: LoginController is used from the user-interface thread only. Each TLoginThread owns
// its results; it publishes them with a release store of LoginDone, and the controller reads
// them only after an acquire load has seen LoginDone true. A cancelled worker is forgotten at
// once (its later results are never read); the next attempt's worker starts only after it has
// ended (LoginClick returns at once; the 500 ms check starts the new worker).
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/event_log.h"
#include "core/options.h"
#include "core/paths.h"
#include "core/ports.h"
#include "service/service_proxy.h"
#include "service/session.h"

namespace zd {

inline constexpr const char* kLoginErrorCaption = "Login error";
inline constexpr const char* kLoginErrorText =
    "The Login and/or Password did not match our records";
inline constexpr const char* kUnexpectedErrorCaption = "Unexpected error";
inline constexpr const char* kUnexpectedErrorText =
    "A problem occurred during program execution. Please see logs for more details.";
inline constexpr const char* kBannedCaption = "Account is banned";
inline constexpr const char* kBannedText =
    "Sorry, but this e-mail address has been banned. Please look at the Terms of Use.";
inline constexpr const char* kNoUploadCaption = "Uploading temporarily unavailable";
inline constexpr const char* kNoUploadText =
    "The ability to upload files is temporarily unavailable. We're very sorry for the "
    "inconvenience. \n\rDo you want to proceed without uploading?";
inline constexpr std::chrono::milliseconds kLoginPollInterval{500};

// What the sign-in needs from the rest of the program.
struct LoginDeps {
  SessionState& session;
  TUserOptions& options;
  const AppPaths& paths;  // DataFolder and OptionsFile, for SaveUserOptions
  EventLog& log;
  Clock& clock;
  Dialogs& dialogs;
  Shell& shell;
  ServiceProxyHolder& proxy;
  std::string webRoot;  // the service's web site root, no trailing "/"
  // Waits for the update check started with the login window; may be empty.
  std::function<void()> waitForUpdateCheck;
};

// The login window's two states.
class LoginView {
 public:
  virtual ~LoginView() = default;
  virtual void ShowWaiting() = 0;    // controls hidden, cancel picture shown
  virtual void ShowInput() = 0;      // controls back, focus on the login box
  virtual void CloseAccepted() = 0;  // the sign-in was accepted: close the window
};

// The account page for an inactive account. The query values are percent-encoded so that a
// login or password holding "&", "+", "=", "#" or "%" reaches the page unchanged.
std::string InactiveAccountUrl(const std::string& webRoot, const std::string& login,
                               const std::string& md5Password);
std::string PercentEncodeQueryValue(const std::string& value);

// One sign-in attempt's worker. Starts running when constructed.
class TLoginThread {
 public:
  // `banned` / `active`: the values the checks start from (those of the previous attempt), kept
  // when their check fails for good.
  TLoginThread(const LoginDeps& deps, std::string login, std::string md5Password, bool banned,
               bool active);
  ~TLoginThread();  // joins
  TLoginThread(const TLoginThread&) = delete;
  TLoginThread& operator=(const TLoginThread&) = delete;

  void Terminate() { stop_.cancel(); }  // the stop request; ends a pause between attempts at once
  void WaitFor();
  bool LoginDone() const { return done_.load(std::memory_order_acquire); }
  // Cancelled once the attempt has ended (after LoginDone() turned true): wakes a waiter.
  CancelToken& Finished() { return finished_; }

  // Valid only after LoginDone() answered true.
  bool LoginValid() const { return valid_.load(std::memory_order_relaxed); }
  bool AccountBanned() const { return banned_.load(std::memory_order_relaxed); }
  bool AccountActive() const { return active_.load(std::memory_order_relaxed); }
  bool UploadAllowed() const { return upload_.load(std::memory_order_relaxed); }

 private:
  void Execute();
  bool Call(const char* operation, const std::function<bool(DesktopApp&)>& fn);

  LoginDeps deps_;
  std::string login_, password_;
  CancelToken stop_;
  std::atomic<bool> valid_{false}, banned_, active_, upload_{false};
  std::atomic<bool> done_{false};
  CancelToken finished_;
  std::thread thread_;
};

class LoginController {
 public:
  LoginController(LoginDeps deps, LoginView& view);
  ~LoginController();  // waits for any worker

  // Starts a sign-in with the texts of the login box, the password box (typed, or a remembered
  // "md5:" value) and the state of "Remember me". Ignored while a sign-in runs.
  void LoginClick(const std::string& loginText, const std::string& passwordText,
                  bool rememberMeChecked);
  // One tick of the 500 ms check. Returns false while the worker runs (call again later),
  // true once the result was evaluated and the check stopped.
  bool Timer1Timer();
  // The cancel picture: abandons the running attempt.
  void Cancel();
  // Brings the remembered credentials in line with the window; true when the options changed.
  bool UpdateSavedLogin();

  // Calls Timer1Timer every 500 ms through the clock until it has evaluated (headless use);
  // the end of the attempt it waits for cuts a wait short.
  void WaitAndEvaluate();

  bool LoginDone() const { return loginDone_; }
  bool TimerActive() const { return timerActive_; }
  // A worker, current or cancelled, is still running (it may wait for the update check).
  bool WorkerRunning() const {
    return (worker_ && !worker_->LoginDone()) || (abandoned_ && !abandoned_->LoginDone());
  }
  bool LoginValid() const { return loginValid_; }
  bool AccountBanned() const { return accountBanned_; }

 private:
  void Evaluate();
  void StartWorkerWhenFree();

  LoginDeps deps_;
  LoginView& view_;
  std::unique_ptr<TLoginThread> worker_;     // the attempt whose result counts
  std::unique_ptr<TLoginThread> abandoned_;  // a cancelled attempt still running
  bool loginDone_ = true;
  bool timerActive_ = false;
  bool pendingStart_ = false;  // a new attempt waits for the abandoned worker to end
  bool loginValid_ = false;
  bool accountBanned_ = false;  // false at program start
  std::string loginText_, passwordText_;
  bool rememberMeChecked_ = false;
};

}  // namespace zd
