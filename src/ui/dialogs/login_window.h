#pragma once
// The login window TfLogin: a borderless 415 x 292 window drawn from pictures, with the login
// and password boxes, "Remember me", LOGIN / CANCEL, the links and the close mark. It runs the
// sign-in through LoginController (the window only draws the controller's states) and starts
// the automatic update check when it is first shown in the process.
//
// Keys act on key press: Enter in a box shows LOGIN pressed and starts the sign-in; the key's
// release does nothing, so Enter that dismisses a message box never starts a second sign-in.
// Closing the window in any way but an accepted sign-in leaves SignedIn false.
// GUI thread only.
#include <QDialog>
#include <functional>
#include <memory>

#include "browser/login_thread.h"
#include "ui/app_context.h"

class QLabel;
class QLineEdit;
class QTimer;

namespace zd {
class UpdateChecker;
}

namespace zd::ui {

class LinkButton;
class PictureButton;
class PictureCheck;
class SvgPicture;

// What the login window needs besides the program's objects; tests put fakes in.
struct LoginWindowEnv {
  Clock* clock = nullptr;            // waits of the sign-in; default: the program's clock
  Dialogs* dialogs = nullptr;        // the sign-in's message boxes; default: the program's
  Shell* shell = nullptr;            // web links; default: the program's
  UpdateChecker* updates = nullptr;  // started at the first showing; none: no check
  // "Options" (on its "Proxy" page) and "View Log"; a link without one stays disabled.
  std::function<void(QWidget* parent)> openOptions;
  std::function<void(QWidget* parent)> openLog;
};

class TfLogin : public QDialog, private LoginView {
  Q_OBJECT
 public:
  TfLogin(AppContext& ctx, LoginWindowEnv env, QWidget* parent = nullptr);
  ~TfLogin() override;

  // Starts a sign-in with the boxes' texts (does nothing while one runs).
  void LoginClick();
  // The cancel picture: abandons the running sign-in.
  void CancelClick();
  // One tick of the 500 ms evaluation.
  void Timer1Timer();
  bool RememberMeChecked() const;
  void setRememberMe(bool value);
  bool SigningIn() const;  // the waiting state is shown

 signals:
  // MoveForm: a drag of the window started (the window manager moves it).
  void moveStarted();

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void FormCreate();
  void CreateControls();
  void SetColors();
  void ButtonVisible(bool value);
  void MoveForm();
  void OpenWeb(const QString& path);
  void ShowWaiting() override;
  void ShowInput() override;
  void CloseAccepted() override;

  AppContext& ctx_;
  LoginWindowEnv env_;
  std::unique_ptr<LoginController> controller_;
  QTimer* timer1_ = nullptr;
  bool shownOnce_ = false;
  bool closing_ = false;

  SvgPicture *iLogo_ = nullptr, *iZoroduzo_ = nullptr, *iCenter_ = nullptr;
  SvgPicture *iBottomLeft_ = nullptr, *iBottomRight_ = nullptr;
  QLabel *lLogin_ = nullptr, *lPassword_ = nullptr, *lRememberMe_ = nullptr;
  QLabel *lPleaseWait_ = nullptr, *lDontHaveAccount_ = nullptr;
  QLineEdit *eLogin_ = nullptr, *ePassword_ = nullptr;
  PictureCheck* iCheckbox_ = nullptr;
  PictureButton *iLogin_ = nullptr, *iCancel_ = nullptr, *iExit_ = nullptr;
  LinkButton *lOptions_ = nullptr, *lViewLog_ = nullptr, *lForgotPassword_ = nullptr;
  LinkButton* lSignUp_ = nullptr;
};

}  // namespace zd::ui
