#include "ui/dialogs/login_feature.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include "service/update_check.h"
#include "ui/coordinator.h"
#include "ui/dialogs/loading_window.h"
#include "ui/dialogs/log_viewer.h"
#include "ui/dialogs/options_dialog.h"
#include "ui/main_window.h"
#include "ui/upload/upload_controller.h"

namespace zd::ui {

namespace {

// Owns the process-wide update-check reference; a child of the main window, so it goes (and
// ends its checks) before the program's objects that the checks use.
class LoginFeature : public QObject {
 public:
  LoginFeature(TfMain& window)
      : QObject(&window),
        window_(window),
        ctx_(window.context()),
        updates_(UpdateCheckDeps{ctx_.ServiceProxy, ctx_.log, ctx_.clock, ctx_.dialogs, ctx_.shell,
                                 ctx_.uiThread, ctx_.webRoot}) {
    connect(&window, &TfMain::accountLoadedChanged, this, [this] { loadEnded_ = true; });
  }
  ~LoginFeature() override { updates_.TerminateAll(); }

  // FormShow's login window. After an accepted sign-in the window's showing starts the data
  // load; the loading window covers it as soon as the event loop runs.
  bool ShowLoginWindow() {
    bool accepted = false;
    {
      TfLogin login(ctx_, ProgramLoginWindowEnv(ctx_, &updates_), &window_);
      accepted = login.exec() == QDialog::Accepted && ctx_.session.SignedIn;
    }
    if (accepted) {
      loadEnded_ = false;
      QTimer::singleShot(0, this, [this] { OpenLoadingForm(); });
    }
    return accepted;
  }

  void OpenLoadingForm() {
    if (loadEnded_) return;  // the account arrived before the window could show
    LoadingWindowEnv env;
    env.finished = [this] { return loadEnded_; };
    env.setStatusText = [this](const QString& s) { window_.setStatusText(s); };
    QPointer<TfMain> window(&window_);
    env.endProgram = [window] {
      // Closed before the data arrived: the window's shutdown stops the load.
      if (window) window->close();
      QCoreApplication::quit();
    };
    TfLoading loading(ctx_, std::move(env), &window_);
    loading.exec();
  }

  void CheckForUpdates() {
    ctx_.UpdateCheckByUser = true;
    updates_.Start(true);
  }

  // Logout: the account's state goes, the upload list is emptied without a question, and the
  // window's showing runs again from the login window; without a new sign-in the program ends.
  void Logout() {
    window_.hide();
    Coordinator& c = window_.coordinator();
    c.navigation().Reset();
    c.browser().Logout();
    if (auto* path = window_.findChild<QLineEdit*>("ePath")) path->setText("My Drennix");
    if (auto* unavailable = window_.findChild<QWidget*>("lUnavailable")) unavailable->hide();
    if (auto* uploads = window_.findChild<UploadController*>()) {
      // No longer resumable from here, so "Clear All" empties the list without a question.
      uploads->resume().SetUploadUnfinished(false);
      if (!uploads->uploadMode()) uploads->clearAll();
    }
    window_.setStatusText(QString());
    if (!window_.FormShow()) {
      window_.close();
      QCoreApplication::quit();
      return;
    }
    window_.show();
  }

 private:
  TfMain& window_;
  AppContext& ctx_;
  UpdateChecker updates_;
  bool loadEnded_ = false;
};

}  // namespace

LoginWindowEnv ProgramLoginWindowEnv(AppContext& ctx, UpdateChecker* updates) {
  LoginWindowEnv env;
  env.updates = updates;
  env.openOptions = [&ctx](QWidget* parent) { ShowOptionsDialog(parent, ctx, OptionsPage::Proxy); };
  env.openLog = [&ctx](QWidget* parent) { ShowLogViewer(parent, ctx); };
  return env;
}

void InstallLoginFeature(TfMain& window) {
  RegisterLoginScreenshots();
  auto* feature = new LoginFeature(window);
  window.showLoginWindow = [feature](TfMain&) { return feature->ShowLoginWindow(); };
  if (auto* check = window.findChild<QAction*>("Checkforupdates1")) {
    QObject::connect(check, &QAction::triggered, feature,
                     [feature] { feature->CheckForUpdates(); });
    window.setCommandReady("Checkforupdates1");
  }
  if (auto* logout = window.findChild<QAction*>("Logout1")) {
    QObject::connect(
        logout, &QAction::triggered, feature, [feature] { feature->Logout(); },
        Qt::QueuedConnection);
    window.setCommandReady("Logout1");
  }
}

}  // namespace zd::ui
