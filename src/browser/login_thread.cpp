/*
 * Runs one sign-in attempt on a worker thread and drives it from the user-interface thread.
 * TLoginThread starts its thread in the constructor and asks the service, in order, whether the
 * credentials exist, whether the account is banned, whether it is active and whether uploading is
 * allowed. It then signals the end through a release store of done_ and the finished_ token.
 * LoginController's LoginClick clears the session and starts a worker; Timer1Timer polls until
 * that worker is done, copies its answers into the session and calls Evaluate, which shows the
 * outcome. Cancel parks a running worker in abandoned_, and no new worker starts until that one
 * has ended.
 */
#include "browser/login_thread.h"

#include "core/browser_launcher.h"
#include "core/bytes.h"
#include "core/percent_encode.h"
#include "service/call_retry.h"
#include "service/md5.h"
#include "service/soap_transport.h"

namespace zd {

std::string PercentEncodeQueryValue(const std::string& value) {
  return PercentEncode(value, "@:");
}

std::string InactiveAccountUrl(const std::string& webRoot, const std::string& login,
                               const std::string& md5Password) {
  // Both query values go through the same encoding, so the login and the MD5 text each arrive as
  // one value of their own parameter.
  return webRoot + "/index.jsp?login=" + PercentEncodeQueryValue(login) +
         "&password=" + PercentEncodeQueryValue(md5Password);
}

// ---------------------------------------------------------------------------------------------

TLoginThread::TLoginThread(const LoginDeps& deps, std::string login, std::string md5Password,
                           bool banned, bool active)
    : deps_(deps), login_(std::move(login)), password_(std::move(md5Password)) {
  // Set before the thread starts. If a later check throws, its store is skipped and the previous
  // attempt's value stays.
  banned_.store(banned);
  active_.store(active);
  // thread_ is the last member and is started last, so deps_, the credentials and the atomics are
  // all set before Execute reads them.
  thread_ = std::thread([this] { Execute(); });
}

// Only joins. LoginController's destructor sends Terminate first, so a pause between retries does
// not hold up the join.
TLoginThread::~TLoginThread() { WaitFor(); }

void TLoginThread::WaitFor() {
  if (thread_.joinable()) thread_.join();
}

// One check by the retry rule. Returns the answer; throws ServiceError "Cannot execute X." after
// the fifth failure and OperationCancelled when stopped during a pause.
bool TLoginThread::Call(const char* operation, const std::function<bool(DesktopApp&)>& fn) {
  // Every check goes through CallWithRetries with the tag "TLoginThread.Execute>" plus the
  // operation name, and with stop_ so that a stop request ends a pause between tries.
  return CallWithRetries(
      deps_.log, deps_.clock, std::string("TLoginThread.Execute>") + operation, operation,
      [&] {
        // The proxy is fetched on each try rather than once per attempt. A missing proxy throws
        // ServiceError inside the try.
        auto proxy = deps_.proxy.get();
        if (!proxy) throw ServiceError("No service proxy");
        return fn(*proxy);
      },
      &stop_);
}

void TLoginThread::Execute() {
  // A stop request also ends a call that waits for a slow service.
  ScopedCallCancel callCancel(&stop_);
  try {
    // The update check is awaited before any service call. The stop test that follows drops the
    // attempt if Cancel arrived during this wait.
    if (deps_.waitForUpdateCheck) deps_.waitForUpdateCheck();
    if (!stop_.cancelled()) {
      valid_.store(Call("isExistsLoginPassword",
                        [&](DesktopApp& s) { return s.isExistsLoginPassword(login_, password_); }));
    }
    if (!stop_.cancelled()) {
      // Wrong credentials show the login error from this worker thread. banned_, active_ and
      // upload_ keep their starting values.
      if (!valid_.load()) {
        deps_.dialogs.show(kLoginErrorCaption, kLoginErrorText, DialogIcon::Warning,
                           DialogButtons::Ok);
      } else {
        // Banned and active are both asked, even when the account turns out to be banned. If the
        // banned check fails for good, the throw also skips the active check.
        banned_.store(Call("isAccountBanned",
                           [&](DesktopApp& s) { return s.isAccountBanned(login_, password_); }));
        active_.store(Call("isAccountActive",
                           [&](DesktopApp& s) { return s.isAccountActive(login_, password_); }));
        // A banned account is never asked for the upload right, so upload_ stays false for it.
        if (!stop_.cancelled() && !banned_.load()) {
          upload_.store(Call("hasRightUpload", [](DesktopApp& s) { return s.hasRightUpload(); }));
        }
      }
    }
  } catch (const OperationCancelled&) {
    // Stopped during a pause: nobody reads this attempt's results any more.
  } catch (const std::exception& e) {
    deps_.log.AddToLog(std::string("TLoginThread.Execute: ") + e.what());
    deps_.dialogs.show(kUnexpectedErrorCaption, kUnexpectedErrorText, DialogIcon::Error,
                       DialogButtons::Ok);
  }
  // done_ is stored after every result store and pairs with the acquire load in LoginDone.
  // finished_ is cancelled after it, so a waiter that wakes sees LoginDone() true.
  done_.store(true, std::memory_order_release);
  finished_.cancel();
}

// ---------------------------------------------------------------------------------------------

LoginController::LoginController(LoginDeps deps, LoginView& view)
    : deps_(std::move(deps)), view_(view) {}

LoginController::~LoginController() {
  // Both workers get the stop request here. The unique_ptr members are destroyed after this body,
  // and each destruction joins its thread.
  if (worker_) worker_->Terminate();
  if (abandoned_) abandoned_->Terminate();
}

void LoginController::LoginClick(const std::string& loginText, const std::string& passwordText,
                                 bool rememberMeChecked) {
  // loginDone_ is false from LoginClick until Timer1Timer has evaluated or Cancel has run, so a
  // second click in that span does nothing.
  if (!loginDone_) return;
  view_.ShowWaiting();
  loginValid_ = false;
  loginDone_ = false;
  deps_.session.SignedIn = false;
  deps_.session.UploadAllowed = false;
  loginText_ = loginText;
  passwordText_ = passwordText;
  rememberMeChecked_ = rememberMeChecked;
  // The worker reads the credentials back from the session in StartWorkerWhenFree, so they are
  // stored before the worker is created.
  deps_.session.setCredentials(loginText, passwordToMD5(passwordText));
  // Without this flag Timer1Timer returns true at once and evaluates nothing.
  timerActive_ = true;
  StartWorkerWhenFree();
}

// A cancelled attempt must end before the next one starts. Waiting for it here would block the
// user-interface thread, which a box the abandoned worker still shows may need; so the start
// is left to the 500 ms check instead.
void LoginController::StartWorkerWhenFree() {
  if (abandoned_) {
    // The abandoned worker is still running: the start is left to Timer1Timer, which retries it on
    // each tick.
    if (!abandoned_->LoginDone()) {
      pendingStart_ = true;
      return;
    }
    // It has reported LoginDone, so the join only waits for its thread to return.
    abandoned_->WaitFor();
    abandoned_.reset();
  }
  pendingStart_ = false;
  worker_.reset();  // an evaluated worker has ended already
  // The new worker starts from the last known banned and active values, which it keeps if those
  // checks fail for good.
  worker_ =
      std::make_unique<TLoginThread>(deps_, deps_.session.UserLogin(), deps_.session.UserPassword(),
                                     accountBanned_, deps_.session.AccountActive.load());
}

bool LoginController::Timer1Timer() {
  if (!timerActive_) return true;
  if (pendingStart_) StartWorkerWhenFree();
  // Keeps polling while the start is deferred, while there is no worker, or while the worker has
  // not reported done.
  if (pendingStart_ || !worker_ || !worker_->LoginDone()) return false;
  timerActive_ = false;
  worker_->WaitFor();
  loginDone_ = true;
  loginValid_ = worker_->LoginValid();
  accountBanned_ = worker_->AccountBanned();
  // The results are read only after LoginDone() has been true, which makes the relaxed loads
  // inside these getters visible.
  deps_.session.AccountActive = worker_->AccountActive();
  deps_.session.UploadAllowed = worker_->UploadAllowed();
  Evaluate();
  return true;
}

// Outcomes for valid credentials: banned shows an error; active signs in when uploading is
// allowed, or when the user presses Ok on the no-upload question; inactive opens the account web
// page. In every case except a sign-in the window goes back to input. Example: valid, active,
// upload false and Cancel pressed on the question gives signedIn false and ShowInput.
void LoginController::Evaluate() {
  bool signedIn = false;
  if (loginValid_) {
    // The remembered credentials are updated for any valid login, banned or inactive included. The
    // options file is written only when they changed.
    if (UpdateSavedLogin())
      SaveUserOptions(deps_.options, deps_.paths.DataFolder, deps_.paths.OptionsFile, deps_.log);
    if (accountBanned_) {
      deps_.dialogs.show(kBannedCaption, kBannedText, DialogIcon::Error, DialogButtons::Ok);
    } else if (deps_.session.AccountActive) {
      signedIn = deps_.session.UploadAllowed ||
                 deps_.dialogs.show(kNoUploadCaption, kNoUploadText, DialogIcon::Warning,
                                    DialogButtons::OkCancel) == DialogResult::Ok;
    } else {
      const std::string url = InactiveAccountUrl(deps_.webRoot, deps_.session.UserLogin(),
                                                 deps_.session.UserPassword());
      OpenInternetExplorer(deps_.shell, deps_.dialogs, deps_.log, url);
    }
  }
  deps_.session.SignedIn = signedIn;
  if (signedIn)
    view_.CloseAccepted();
  else
    view_.ShowInput();
}

void LoginController::Cancel() {
  // Only an attempt that is still running is parked. Its results are never read, because worker_
  // is empty once the move is done.
  if (!loginDone_ && worker_) {
    worker_->Terminate();
    abandoned_ = std::move(worker_);
  }
  pendingStart_ = false;
  timerActive_ = false;
  // Marks the attempt as finished so the next LoginClick is accepted. A parked worker then delays
  // that click's worker through pendingStart_.
  loginDone_ = true;
  view_.ShowInput();
}

bool LoginController::UpdateSavedLogin() {
  TUserOptions& o = deps_.options;
  bool changed = false;
  // Toggling "Remember me" in either direction wipes the saved pair first. Example: unticking
  // clears both values and returns true without storing new ones.
  if (o.RememberMe != rememberMeChecked_) {
    o.RememberMe = rememberMeChecked_;
    o.SavedLogin.clear();
    o.SavedPassword.clear();
    changed = true;
  }
  if (!o.RememberMe) return changed;
  // The saved password is the MD5 of the box text, compared with what is already stored, so an
  // unchanged pair writes nothing.
  const std::string md5 = passwordToMD5(passwordText_);
  if (o.SavedLogin == loginText_ && o.SavedPassword == md5) return changed;
  // Both values are cut to 255 by bytes::CutUtf8 before they are stored.
  o.SavedLogin = bytes::CutUtf8(loginText_, 255);
  o.SavedPassword = bytes::CutUtf8(md5, 255);
  return true;
}

void LoginController::WaitAndEvaluate() {
  while (!Timer1Timer()) {
    // While the start is deferred, the wait is for the abandoned worker; otherwise it is for the
    // current one. Its Finished token wakes the sleep early. With no worker, the sleep runs the
    // full 500 ms.
    TLoginThread* awaited = pendingStart_ ? abandoned_.get() : worker_.get();
    deps_.clock.sleep(kLoginPollInterval, awaited ? &awaited->Finished() : nullptr);
  }
}

}  // namespace zd
