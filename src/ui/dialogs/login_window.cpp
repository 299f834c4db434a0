/*
 * Builds the borderless login dialog TfLogin from SVG pictures, labels and line edits placed at
 * fixed coordinates. The sign-in itself is handed to a LoginController, which calls back through
 * the private LoginView overrides ShowWaiting, ShowInput and CloseAccepted. LoginClick passes the
 * box texts to the controller; while the controller reports an active timer, timer1_ calls
 * Timer1Timer until the controller says to stop. ButtonVisible switches between the input and
 * waiting states, and SigningIn reads the state back from LOGIN's visibility. The clock, dialogs
 * and shell from LoginWindowEnv override the context's own, and the destructor ends update checks
 * before dropping the controller.
 */
#include "ui/dialogs/login_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cctype>

#include "core/browser_launcher.h"
#include "service/md5.h"
#include "service/update_check.h"
#include "ui/dialogs/skin_parts.h"

// Q_INIT_RESOURCE has to be used outside any namespace, so it sits in a file-scope function. It
// registers the resource bundle that Art's paths point into.
static void InitLoginArt() { Q_INIT_RESOURCE(login); }

namespace zd::ui {

namespace {

// A stored password is usable only in its full form: "md5:" and 32 hexadecimal digits. Anything
// else (an edited or damaged options file) is not put in the box and signs in nobody.
bool IsStoredPasswordForm(const std::string& s) {
  // "md5:" plus 32 digits is 36 characters. For example, "md5:abc" fails the size check, and a
  // 36-character value with a 'g' after the prefix fails the digit loop.
  if (s.size() != 36 || s.compare(0, 4, "md5:") != 0) return false;
  for (size_t i = 4; i < s.size(); ++i)
    if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

const QColor kBackground(0, 56, 197);
const QColor kInputLabel(62, 125, 211);
const QColor kGreyLabel(151, 166, 187);
const QColor kBlueLabel(47, 114, 208);

// For example, Art("login") gives ":/login/login.svg".
QString Art(const char* name) { return QString(":/login/%1.svg").arg(name); }

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int x, int y,
                  const QFont& font, const QColor& color) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  l->setFont(font);
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, color);
  l->setPalette(p);
  l->setAttribute(Qt::WA_TranslucentBackground);
  l->move(x, y);
  // adjustSize fits the label to its text in the given font, so callers can read its final width
  // and height, as CreateControls does when aligning labels.
  l->adjustSize();
  return l;
}

SvgPicture* MakePicture(QWidget* parent, const char* name, const char* art, QRect r) {
  auto* p = new SvgPicture(Art(art), parent);
  p->setObjectName(name);
  p->setGeometry(r);
  return p;
}

bool IsEnterKey(const QEvent* e) {
  // Precondition: e is a key event, because it is cast without a type check.
  const auto* k = static_cast<const QKeyEvent*>(e);
  return k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
}

}  // namespace

TfLogin::TfLogin(AppContext& ctx, LoginWindowEnv env, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), ctx_(ctx), env_(std::move(env)) {
  InitLoginArt();
  setObjectName("TfLogin");
  setWindowTitle("Drennix");
  setFixedSize(415, 292);
  setModal(true);
  // The clock, dialogs and shell each come from env_ when set, otherwise from the context. The
  // last member lets the sign-in wait for a running update check; with no checker it returns at
  // once.
  LoginDeps deps{ctx_.session,
                 ctx_.UserOptions,
                 ctx_.paths,
                 ctx_.log,
                 env_.clock ? *env_.clock : static_cast<Clock&>(ctx_.clock),
                 env_.dialogs ? *env_.dialogs : static_cast<Dialogs&>(ctx_.dialogs),
                 env_.shell ? *env_.shell : static_cast<Shell&>(ctx_.shell),
                 ctx_.ServiceProxy,
                 ctx_.webRoot,
                 [u = env_.updates] {
                   if (u) u->WaitForRunning();
                 }};
  // The controller keeps this window as its LoginView, which is why the destructor resets
  // controller_ explicitly, before the window's widgets are torn down.
  controller_ = std::make_unique<LoginController>(std::move(deps), *static_cast<LoginView*>(this));
  // The sign-in's message boxes stand over this window while it is open.
  if (!env_.dialogs) ctx_.dialogs.setParent(this);
  timer1_ = new QTimer(this);
  timer1_->setObjectName("Timer1");
  timer1_->setInterval(int(kLoginPollInterval.count()));
  connect(timer1_, &QTimer::timeout, this, &TfLogin::Timer1Timer);
  FormCreate();
}

TfLogin::~TfLogin() {
  // A sign-in worker may still wait for the update check, and the check may wait for this
  // thread to show its result: the checks end first, so that joining the worker cannot hang.
  if (controller_->WorkerRunning() && env_.updates) env_.updates->TerminateAll();
  controller_.reset();
  // Undoes the constructor's setParent by returning the context's dialogs to this window's parent;
  // skipped when env_ supplied its own dialogs.
  if (!env_.dialogs) ctx_.dialogs.setParent(parentWidget());
}

void TfLogin::FormCreate() {
  CreateControls();
  SetColors();
  const TUserOptions& o = ctx_.UserOptions;
  if (o.RememberMe) {
    eLogin_->setText(QString::fromStdString(o.SavedLogin));
    // The stored "md5:" form stands in the box; the sign-in passes it on unchanged.
    if (IsStoredPasswordForm(o.SavedPassword))
      ePassword_->setText(QString::fromStdString(passwordToMD5(o.SavedPassword)));
    setRememberMe(true);
    // A login longer than the box shows from its beginning.
    eLogin_->setCursorPosition(0);
    ePassword_->setCursorPosition(0);
  }
  // Every new login window starts signed out, with uploads off, in the input state, whatever the
  // session held before.
  ctx_.session.UploadAllowed = false;
  ctx_.session.SignedIn = false;
  ButtonVisible(true);
}

void TfLogin::CreateControls() {
  iCenter_ = MakePicture(this, "iCenter", "center", {78, 2, 337, 231});
  iZoroduzo_ = MakePicture(this, "iZoroduzo", "strip", {2, 71, 77, 220});
  iLogo_ = MakePicture(this, "iLogo", "logo", {2, 2, 76, 69});
  iBottomLeft_ = MakePicture(this, "iBottom_left", "bottom_left", {78, 232, 201, 59});
  iBottomRight_ = MakePicture(this, "iBottom_right", "bottom_right", {274, 232, 139, 58});
  iLogo_->setClickable(true);
  iBottomRight_->setClickable(true);
  iLogo_->setToolTip(QString::fromStdString(ctx_.webRoot));
  iBottomRight_->setToolTip(QString::fromStdString(ctx_.webRoot));
  connect(iLogo_, &SvgPicture::clicked, this, [this] { OpenWeb(""); });
  connect(iBottomRight_, &SvgPicture::clicked, this, [this] { OpenWeb(""); });

  lLogin_ = MakeLabel(this, "lLogin", "Login", 163, 73, SkinFont(9), kInputLabel);
  lPassword_ = MakeLabel(this, "lPassword", "Password", 140, 109, SkinFont(9), kInputLabel);
  // The labels end where their boxes begin, whatever width the desktop's font gives them.
  lLogin_->move(195 - lLogin_->width(), lLogin_->y());
  lPassword_->move(195 - lPassword_->width(), lPassword_->y());
  eLogin_ = new QLineEdit(this);
  eLogin_->setObjectName("eLogin");
  eLogin_->setGeometry(198, 70, 119, 21);
  eLogin_->setMaxLength(255);
  eLogin_->setAccessibleName("Login");
  ePassword_ = new QLineEdit(this);
  ePassword_->setObjectName("ePassword");
  ePassword_->setGeometry(198, 106, 120, 21);
  ePassword_->setMaxLength(255);
  ePassword_->setEchoMode(QLineEdit::Password);
  ePassword_->setStyleSheet("QLineEdit { lineedit-password-character: 42; }");
  ePassword_->setAccessibleName("Password");
  // The filter on both boxes starts the sign-in on Enter's key press and selects a box's text
  // after a click; see eventFilter.
  for (QLineEdit* e : {eLogin_, ePassword_}) e->installEventFilter(this);

  iCheckbox_ = new PictureCheck(Art("checkbox"), Art("checkbox_checked"), "Remember me", this);
  iCheckbox_->setObjectName("iCheckbox");
  iCheckbox_->setGeometry(197, 139, 10, 10);
  lRememberMe_ = MakeLabel(this, "lRememberMe", "Remember me", 214, 138, SkinFont(7.5), kGreyLabel);
  // Centres the label vertically on y 144: a label 20 pixels high moves to y 134.
  lRememberMe_->move(lRememberMe_->x(), 144 - lRememberMe_->height() / 2);
  lPleaseWait_ = MakeLabel(this, "lPleaseWait", "Logging in. Please wait...", 171, 122, SkinFont(9),
                           kBlueLabel);

  iLogin_ = new PictureButton(Art("login"), Art("login_pressed"), "Login", this);
  iLogin_->setObjectName("iLogin");
  iLogin_->setGeometry(198, 162, 79, 20);
  connect(iLogin_, &QAbstractButton::clicked, this, &TfLogin::LoginClick);
  // CANCEL takes the same rectangle as LOGIN; ButtonVisible shows only one of the two at a time.
  iCancel_ = new PictureButton(Art("cancel"), Art("cancel_pressed"), "Cancel", this);
  iCancel_->setObjectName("iCancel");
  iCancel_->setGeometry(198, 162, 79, 20);
  connect(iCancel_, &QAbstractButton::clicked, this, &TfLogin::CancelClick);

  const QFont small = SkinFont(7.5);
  lOptions_ = new LinkButton("Options", small, kGreyLabel, false, this);
  lOptions_->setObjectName("lOptions");
  lOptions_->move(93, 200);
  lViewLog_ = new LinkButton("View Log", small, kGreyLabel, false, this);
  lViewLog_->setObjectName("lViewLog");
  lViewLog_->move(93, 216);
  lForgotPassword_ = new LinkButton("Forgot your password?", small, kGreyLabel, false, this);
  lForgotPassword_->setObjectName("lForgotPassword");
  lForgotPassword_->move(291, 215);
  // Keep the link inside the window with the desktop's font.
  if (lForgotPassword_->geometry().right() > 408)
    lForgotPassword_->move(408 - lForgotPassword_->width(), 215);
  lDontHaveAccount_ = MakeLabel(this, "lDontHaveAccount", "Don't have Drennix account?", 100, 244,
                                SkinFont(9), kBlueLabel);
  lSignUp_ = new LinkButton("Sign up now", SkinFont(9, true, true), kBlueLabel, true, this);
  lSignUp_->setObjectName("lSignUp");
  lSignUp_->move(99, 264);
  connect(lOptions_, &QAbstractButton::clicked, this, [this] {
    if (env_.openOptions) env_.openOptions(this);
  });
  connect(lViewLog_, &QAbstractButton::clicked, this, [this] {
    if (env_.openLog) env_.openLog(this);
  });
  connect(lForgotPassword_, &QAbstractButton::clicked, this,
          [this] { OpenWeb("/remindPassword.jsp"); });
  connect(lSignUp_, &QAbstractButton::clicked, this, [this] { OpenWeb("/registration.jsp"); });

  iExit_ = new PictureButton(Art("exit"), Art("exit"), "Close", this);
  iExit_->setObjectName("iExit");
  iExit_->setGeometry(394, 5, 15, 18);
  connect(iExit_, &QAbstractButton::clicked, this, &QDialog::reject);

  // A left press on these plain pictures and labels drags the borderless window, through the
  // non-box branch of eventFilter.
  for (QWidget* w : std::initializer_list<QWidget*>{iCenter_, iZoroduzo_, iBottomLeft_,
                                                    lDontHaveAccount_, lPleaseWait_, lRememberMe_})
    w->installEventFilter(this);

  setTabOrder(eLogin_, ePassword_);
  setTabOrder(ePassword_, iCheckbox_);
  setTabOrder(iCheckbox_, iLogin_);
  setTabOrder(iLogin_, iCancel_);
  setTabOrder(iCancel_, lOptions_);
  setTabOrder(lOptions_, lViewLog_);
  setTabOrder(lViewLog_, lForgotPassword_);
  setTabOrder(lForgotPassword_, lSignUp_);
  setTabOrder(lSignUp_, iExit_);
}

void TfLogin::SetColors() {
  QPalette p = palette();
  p.setColor(QPalette::Window, kBackground);
  setPalette(p);
  setAutoFillBackground(true);
  iLogin_->setShownPressed(false);
}

bool TfLogin::RememberMeChecked() const { return iCheckbox_->isChecked(); }

void TfLogin::setRememberMe(bool value) { iCheckbox_->setChecked(value); }

// isVisibleTo(this) checks LOGIN relative to this window, so the state reads correctly even before
// the window itself is shown.
bool TfLogin::SigningIn() const { return !iLogin_->isVisibleTo(this); }

void TfLogin::ButtonVisible(bool value) {
  for (QWidget* w : std::initializer_list<QWidget*>{eLogin_, ePassword_, iLogin_, lRememberMe_,
                                                    lLogin_, lPassword_, iCheckbox_})
    w->setVisible(value);
  lPleaseWait_->setVisible(!value);
  iCancel_->setVisible(!value);
  iLogin_->setShownPressed(false);
  iCancel_->setDown(false);
  // Options and View Log are enabled only in the input state, and only when env_ supplies a
  // handler for them.
  lOptions_->setEnabled(value && bool(env_.openOptions));
  lViewLog_->setEnabled(value && bool(env_.openLog));
  // Focus moves to CANCEL so it does not stay on a box that has just been hidden.
  if (!value) iCancel_->setFocus();
}

void TfLogin::ShowWaiting() { ButtonVisible(false); }

void TfLogin::ShowInput() {
  ButtonVisible(true);
  activateWindow();
  eLogin_->setFocus();
}

void TfLogin::CloseAccepted() {
  closing_ = true;
  accept();
}

void TfLogin::LoginClick() {
  controller_->LoginClick(eLogin_->text().toStdString(), ePassword_->text().toStdString(),
                          RememberMeChecked());
  // An inactive controller timer means no worker started. LOGIN's pressed look, set by Enter, is
  // then undone unless the waiting state is showing.
  if (controller_->TimerActive()) {
    timer1_->start();
    Timer1Timer();  // a worker that has nothing to wait for is evaluated without a pause
  } else if (!SigningIn()) {
    iLogin_->setShownPressed(false);
  }
}

void TfLogin::CancelClick() {
  // Polling stops before the controller cancels, so no later tick evaluates the abandoned sign-in.
  timer1_->stop();
  controller_->Cancel();
}

void TfLogin::Timer1Timer() {
  // The controller returns true once the sign-in needs no more ticks.
  if (controller_->Timer1Timer()) timer1_->stop();
}

void TfLogin::MoveForm() {
  // windowHandle can be null, and then only the signal is emitted; startSystemMove hands the drag
  // to the window system.
  if (QWindow* w = windowHandle()) w->startSystemMove();
  emit moveStarted();
}

void TfLogin::OpenWeb(const QString& path) {
  Shell& shell = env_.shell ? *env_.shell : static_cast<Shell&>(ctx_.shell);
  Dialogs& dialogs = env_.dialogs ? *env_.dialogs : static_cast<Dialogs&>(ctx_.dialogs);
  OpenInternetExplorer(shell, dialogs, ctx_.log, ctx_.webRoot + path.toStdString());
}

void TfLogin::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Everything below runs only on the first show; later shows run just the base handler.
  if (shownOnce_) return;
  shownOnce_ = true;
  // Places the window's centre on the centre of its screen's available area.
  if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
  if (ctx_.CheckUpdatesAtStart && env_.updates) {
    env_.updates->Start(false);
    ctx_.CheckUpdatesAtStart = false;
  }
  // Remembered credentials sign in by themselves at program start only, once the window shows.
  if (ctx_.StartingUp && RememberMeChecked() && !ePassword_->text().isEmpty())
    QTimer::singleShot(0, this, &TfLogin::LoginClick);
}

void TfLogin::closeEvent(QCloseEvent* e) {
  // closing_ is set only by CloseAccepted, so a close that follows an accepted sign-in neither
  // cancels nor clears SignedIn.
  if (!closing_) {
    if (SigningIn()) CancelClick();
    ctx_.session.SignedIn = false;
  }
  QDialog::closeEvent(e);
}

void TfLogin::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    // Escape cancels a running sign-in; in the input state it closes the window.
    if (SigningIn())
      CancelClick();
    else
      reject();
    return;
  }
  if (IsEnterKey(e) && !SigningIn()) {
    // Auto-repeated presses are swallowed, so holding Enter starts one sign-in. The start is
    // queued and runs from the event loop after this handler returns.
    if (!e->isAutoRepeat()) {
      iLogin_->setShownPressed(true);
      QTimer::singleShot(0, this, &TfLogin::LoginClick);
    }
    return;
  }
  QDialog::keyPressEvent(e);
}

void TfLogin::mousePressEvent(QMouseEvent* e) {
  // Left presses on the dialog's own background also start a window drag.
  if (e->button() == Qt::LeftButton) MoveForm();
  QDialog::mousePressEvent(e);
}

bool TfLogin::eventFilter(QObject* watched, QEvent* e) {
  const bool box = watched == eLogin_ || watched == ePassword_;
  if (box && e->type() == QEvent::KeyPress && IsEnterKey(e)) {
    // Enter acts on key press: LOGIN shows pressed and the sign-in starts.
    if (!static_cast<QKeyEvent*>(e)->isAutoRepeat()) {
      iLogin_->setShownPressed(true);
      QTimer::singleShot(0, this, &TfLogin::LoginClick);
    }
    return true;
  }
  if (box && e->type() == QEvent::KeyRelease && IsEnterKey(e)) return true;  // never acts
  if (box && e->type() == QEvent::MouseButtonRelease) {
    auto* edit = static_cast<QLineEdit*>(watched);
    // The select-all is queued behind the release so the line edit's own click handling runs
    // first; a drag that already selected text keeps its selection.
    if (!edit->hasSelectedText()) QTimer::singleShot(0, edit, &QLineEdit::selectAll);
    return false;
  }
  // A left press on any watched widget other than the boxes starts a window drag and is consumed.
  if (!box && e->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
    MoveForm();
    return true;
  }
  return QDialog::eventFilter(watched, e);
}

}  // namespace zd::ui
