// Qt Test: the login window's layout, states, keys, links and drags, and its sign-in against
// the reference service.
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "core/file_util.h"
#include "service/md5.h"
#include "service/soap_desktop_app.h"
#include "service/update_check.h"
#include "support/fakes.h"
#include "support/refservice_fixture.h"
#include "ui/dialogs/login_window.h"
#include "ui/dialogs/skin_parts.h"

using zd::ui::TfLogin;

namespace {

// kWeb is the web root that every link test expects to be opened.
const char* kWeb = "http://web.example";
const char* kDemoLogin = "demo@example.com";

// The program's objects for one window, pointed at the reference service.
struct Program {
  zd::test::TempDir dir;
  zd::ui::AppContext ctx;
  zd::test::FakeClock clock;
  zd::test::RecordingDialogs dialogs;
  zd::test::RecordingShell shell;

  // Builds the paths and log file in a temporary folder, sets default user options, and points the
  // service proxy at the reference service's URL.
  explicit Program(const zd::test::RefService& rs) {
    ctx.appDataFolder = dir.path();
    ctx.paths = zd::MakeAppPaths(dir.path());
    ctx.log.setLogFile(ctx.paths.LogFile);
    zd::SetUserPaths(ctx.paths, "nobody");  // the data folder exists, so the log is kept
    ctx.serviceRoot = rs.url();
    ctx.webRoot = kWeb;
    ctx.UserOptions = zd::DefaultUserOptions();
    ctx.ServiceProxy.replace(
        zd::CreateServiceProxy(ctx.UserOptions, zd::ServiceEndpointAt(rs.url())));
  }
  // Recording fakes for boxes and links; `realBoxes` keeps the program's message boxes.
  zd::ui::LoginWindowEnv Env(bool realBoxes = false) {
    zd::ui::LoginWindowEnv env;
    env.clock = &clock;
    env.dialogs = realBoxes ? nullptr : &dialogs;
    env.shell = &shell;
    return env;
  }
  // Returns the captions of the recorded dialogs, in the order they were shown.
  std::vector<std::string> Captions() const {
    std::vector<std::string> out;
    for (const auto& d : dialogs.shown()) out.push_back(d.caption);
    return out;
  }
  // Returns 0 while no log file exists; otherwise the number of records read from it.
  size_t LogLines() const {
    return zd::FileExists(ctx.log.logFile()) ? ctx.log.ReadAll().size() : 0;
  }
};

// qFatal aborts the whole run when the child is missing. That lets this helper return a pointer,
// where QVERIFY could only return void.
template <typename T = QWidget>
T* Child(QWidget& w, const char* name) {
  T* c = w.findChild<T*>(name);
  if (!c) qFatal("no child %s", name);
  return c;
}

// isVisibleTo(&w) asks whether the child would be visible while the window is, so it checks the
// window's own show and hide states even before the window is shown.
bool Shown(QWidget& w, const char* name) { return Child(w, name)->isVisibleTo(&w); }

// Clears the box, then types key by key, so the text goes through the box's key handling rather
// than a direct setText.
void Type(QWidget& w, const char* box, const QString& text) {
  auto* e = Child<QLineEdit>(w, box);
  e->clear();
  QTest::keyClicks(e, text);
}

// Answers the next application-modal message box with a key press of Enter (as a user who
// dismisses it with Enter) and remembers its caption.
class BoxAnswerer : public QObject {
 public:
  // A modal box runs its own event loop and blocks the code that opened it, so a 5 ms timer polls
  // for it instead. The timer is never stopped, so every visible box seen while the answerer lives
  // is recorded and answered.
  BoxAnswerer() {
    timer_.setInterval(5);
    connect(&timer_, &QTimer::timeout, this, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      captions.append(box->windowTitle());
      QTest::keyPress(box, Qt::Key_Return);
    });
    timer_.start();
  }
  QStringList captions;

 private:
  QTimer timer_;
};

}  // namespace

class TestLoginWindow : public QObject {
  Q_OBJECT
 private slots:
  // One reference service serves all tests. init resets its faults, so a fault armed by one test
  // cannot reach the next.
  void initTestCase() { service_ = std::make_unique<zd::test::RefService>(); }
  void cleanupTestCase() { service_.reset(); }
  void init() { service_->admin("/admin/reset-faults"); }

  void layout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::newRow("logo") << "iLogo" << QRect(2, 2, 76, 69);
    QTest::newRow("left strip") << "iZoroduzo" << QRect(2, 71, 77, 220);
    QTest::newRow("background") << "iCenter" << QRect(78, 2, 337, 231);
    QTest::newRow("bottom left") << "iBottom_left" << QRect(78, 232, 201, 59);
    QTest::newRow("bottom right") << "iBottom_right" << QRect(274, 232, 139, 58);
    QTest::newRow("close mark") << "iExit" << QRect(394, 5, 15, 18);
    QTest::newRow("login box") << "eLogin" << QRect(198, 70, 119, 21);
    QTest::newRow("password box") << "ePassword" << QRect(198, 106, 120, 21);
    QTest::newRow("check box") << "iCheckbox" << QRect(197, 139, 10, 10);
    QTest::newRow("LOGIN") << "iLogin" << QRect(198, 162, 79, 20);
    QTest::newRow("CANCEL in LOGIN's place") << "iCancel" << QRect(198, 162, 79, 20);
  }
  // The window's fixed size and frameless flag are checked on every row. Each control's geometry
  // is compared in window coordinates; CANCEL shares LOGIN's rectangle.
  void layout() {
    QFETCH(QString, name);
    QFETCH(QRect, place);
    Program p(*service_);
    TfLogin w(p.ctx, p.Env());
    QCOMPARE(w.size(), QSize(415, 292));
    QVERIFY(w.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(w.windowTitle(), QString("Drennix"));
    QCOMPARE(Child(w, name.toUtf8())->geometry(), place);
  }

  void texts_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("color");
    QTest::newRow("login") << "lLogin"
                           << "Login" << QColor(62, 125, 211);
    QTest::newRow("password") << "lPassword"
                              << "Password" << QColor(62, 125, 211);
    QTest::newRow("remember") << "lRememberMe"
                              << "Remember me" << QColor(151, 166, 187);
    QTest::newRow("wait") << "lPleaseWait"
                          << "Logging in. Please wait..." << QColor(47, 114, 208);
    QTest::newRow("no account") << "lDontHaveAccount"
                                << "Don't have Drennix account?" << QColor(47, 114, 208);
  }
  // Also checks the window's background colour, which every label row relies on.
  void texts() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QColor, color);
    Program p(*service_);
    TfLogin w(p.ctx, p.Env());
    auto* l = Child<QLabel>(w, name.toUtf8());
    QCOMPARE(l->text(), text);
    QCOMPARE(l->palette().color(QPalette::WindowText), color);
    QCOMPARE(w.palette().color(QPalette::Window), QColor(0, 56, 197));
  }

  // Screen readers and UI automation find every control by role and name.
  void accessibility_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("accessibleName");
    QTest::newRow("login box") << "eLogin" << int(QAccessible::EditableText) << "Login";
    QTest::newRow("password box") << "ePassword" << int(QAccessible::EditableText) << "Password";
    QTest::newRow("remember") << "iCheckbox" << int(QAccessible::CheckBox) << "Remember me";
    QTest::newRow("LOGIN") << "iLogin" << int(QAccessible::Button) << "Login";
    QTest::newRow("CANCEL") << "iCancel" << int(QAccessible::Button) << "Cancel";
    QTest::newRow("close mark") << "iExit" << int(QAccessible::Button) << "Close";
    QTest::newRow("sign up") << "lSignUp" << int(QAccessible::Button) << "Sign up now";
  }
  // Each control must also take Tab focus, so it can be reached without a mouse.
  void accessibility() {
    QFETCH(QString, name);
    QFETCH(int, role);
    QFETCH(QString, accessibleName);
    Program p(*service_);
    TfLogin w(p.ctx, p.Env());
    QWidget* c = Child(w, name.toUtf8());
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c);
    QVERIFY(a);
    QCOMPARE(int(a->role()), role);
    QCOMPARE(a->text(QAccessible::Name), accessibleName);
    QVERIFY(c->focusPolicy() & Qt::TabFocus);
  }

  // Space on the focused check box ticks it; Space on the focused LOGIN starts the sign-in.
  void keyboardOnlySignIn() {
    Program p(*service_);
    TfLogin w(p.ctx, p.Env());
    w.show();
    Type(w, "eLogin", kDemoLogin);
    Type(w, "ePassword", "demo");
    auto* check = Child<QAbstractButton>(w, "iCheckbox");
    check->setFocus();
    QTest::keyClick(check, Qt::Key_Space);
    QVERIFY(w.RememberMeChecked());
    auto* login = Child<QAbstractButton>(w, "iLogin");
    login->setFocus();
    QTest::keyClick(login, Qt::Key_Space);
    QTRY_COMPARE(w.result(), int(QDialog::Accepted));
    QVERIFY(p.ctx.session.SignedIn);
    QVERIFY(p.ctx.UserOptions.RememberMe);
    QCOMPARE(p.ctx.UserOptions.SavedLogin, std::string(kDemoLogin));
  }

  // Enter acts on key press: LOGIN shows pressed at once and the sign-in follows; the Enter that
  // dismisses "Login error" is released over the password box and starts nothing.
  void enterPressSignsInAndReleaseAfterAMessageDoesNot() {
    Program p(*service_);
    TfLogin w(p.ctx, p.Env(/*realBoxes=*/true));
    w.show();
    Type(w, "eLogin", kDemoLogin);
    Type(w, "ePassword", "wrong");
    const int64_t before = zd::test::Counter(*service_, "soap.isExistsLoginPassword");
    auto* password = Child<QLineEdit>(w, "ePassword");
    BoxAnswerer answerer;
    QTest::keyPress(password, Qt::Key_Return);
    QVERIFY(Child<zd::ui::PictureButton>(w, "iLogin")->showsPressed());
    QTRY_VERIFY(w.SigningIn());
    QTRY_COMPARE(answerer.captions, QStringList{"Login error"});
    QTRY_VERIFY(!w.SigningIn());
    QTest::keyRelease(password, Qt::Key_Return);
    QCoreApplication::processEvents();
    QVERIFY(!w.SigningIn());
    QCOMPARE(zd::test::Counter(*service_, "soap.isExistsLoginPassword"), before + 1);
    QCOMPARE(answerer.captions.size(), 1);
    QVERIFY(!p.ctx.session.SignedIn);
  }

  // During a sign-in the links are disabled and CANCEL stands where LOGIN was; Cancel brings
  // the input state back at once with the focus in the login box.
  void cancelDuringASlowSignIn() {
    // The openOptions and openLog stubs are set so that both links start enabled. Without them the
    // links stay disabled, as optionsAndLogWithoutTheirDialogsStayDisabled checks.
    Program p(*service_);
    zd::ui::LoginWindowEnv env = p.Env();
    int optionsOpened = 0;
    env.openOptions = [&](QWidget*) { ++optionsOpened; };
    env.openLog = [](QWidget*) {};
    TfLogin w(p.ctx, env);
    w.show();
    QVERIFY(Child(w, "lOptions")->isEnabled());
    QTest::mouseClick(Child(w, "lOptions"), Qt::LeftButton);
    QCOMPARE(optionsOpened, 1);
    // The delay fault, armed with n=1, holds only the first call for 60 s. The second attempt
    // after Cancel therefore gets a normal answer.
    service_->admin("/admin/fail?op=isExistsLoginPassword&n=1&kind=delay&ms=60000");
    Type(w, "eLogin", kDemoLogin);
    Type(w, "ePassword", "demo");
    const int64_t before = zd::test::Counter(*service_, "soap.isExistsLoginPassword");
    QTest::mouseClick(Child(w, "iLogin"), Qt::LeftButton);
    QVERIFY(w.SigningIn());
    // The service holds the call.
    QTRY_COMPARE(zd::test::Counter(*service_, "soap.isExistsLoginPassword"), before + 1);
    for (const char* name : {"lPleaseWait", "iCancel"}) QVERIFY2(Shown(w, name), name);
    for (const char* name :
         {"eLogin", "ePassword", "iLogin", "iCheckbox", "lRememberMe", "lLogin", "lPassword"})
      QVERIFY2(!Shown(w, name), name);
    QVERIFY(!Child(w, "lOptions")->isEnabled());
    QVERIFY(!Child(w, "lViewLog")->isEnabled());

    QTest::mouseClick(Child(w, "iCancel"), Qt::LeftButton);
    QVERIFY(!w.SigningIn());
    QVERIFY(Shown(w, "iLogin") && Shown(w, "eLogin") && !Shown(w, "iCancel"));
    QCOMPARE(w.focusWidget(), Child(w, "eLogin"));
    QVERIFY(Child(w, "lOptions")->isEnabled());
    // A new attempt runs after the abandoned one has let go, and is accepted.
    QTest::mouseClick(Child(w, "iLogin"), Qt::LeftButton);
    QTRY_COMPARE(w.result(), int(QDialog::Accepted));
    QVERIFY(p.ctx.session.SignedIn);
  }

  // Remembered credentials fill the boxes (the password box holds the 36-character "md5:"
  // form); they sign in by themselves at program start only.
  void rememberedCredentials_data() {
    QTest::addColumn<bool>("startingUp");
    QTest::newRow("program start signs in") << true;
    QTest::newRow("after logout waits for the user") << false;
  }
  void rememberedCredentials() {
    QFETCH(bool, startingUp);
    Program p(*service_);
    p.ctx.UserOptions.RememberMe = true;
    p.ctx.UserOptions.SavedLogin = kDemoLogin;
    p.ctx.UserOptions.SavedPassword = zd::passwordToMD5("demo");
    p.ctx.StartingUp = startingUp;
    const int64_t before = zd::test::Counter(*service_, "soap.isExistsLoginPassword");
    TfLogin w(p.ctx, p.Env());
    auto* password = Child<QLineEdit>(w, "ePassword");
    QCOMPARE(Child<QLineEdit>(w, "eLogin")->text(), QString(kDemoLogin));
    // The stored form is 36 characters long, and displayText shows 36 asterisks, so the password
    // echo hides it.
    QCOMPARE(password->text().size(), 36);
    QCOMPARE(password->displayText(), QString(36, '*'));
    QVERIFY(w.RememberMeChecked());
    w.show();
    QCoreApplication::processEvents();
    // Only at program start does the window sign in without input. Otherwise the counter must not
    // move until Enter is pressed in the password box.
    if (startingUp) {
      QTRY_COMPARE(w.result(), int(QDialog::Accepted));
      QVERIFY(p.ctx.session.SignedIn);
      QCOMPARE(p.ctx.session.UserPassword(), zd::passwordToMD5("demo"));
    } else {
      QVERIFY(!w.SigningIn());
      QCOMPARE(zd::test::Counter(*service_, "soap.isExistsLoginPassword"), before);
      QTest::keyClick(password, Qt::Key_Return);
      QTRY_COMPARE(w.result(), int(QDialog::Accepted));
    }
  }

  // A stored password that is no whole "md5:" form (a damaged options file) is not put in the
  // box and signs in nobody: the window waits for the user with the login filled in.
  void brokenStoredPasswordLeadsToTheLoginWindow_data() {
    // The four stored values are non-UTF-8 bytes after the prefix, a prefix with too few
    // characters, a plain password, and an empty value. None may fill the password box or show a
    // dialog.
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("bytes that are no text") << QByteArray("md5:\xff\x01 not a digest");
    QTest::newRow("too short") << QByteArray("md5:0123");
    QTest::newRow("plain password") << QByteArray("demo");
    QTest::newRow("empty") << QByteArray();
  }
  void brokenStoredPasswordLeadsToTheLoginWindow() {
    QFETCH(QByteArray, stored);
    Program p(*service_);
    p.ctx.UserOptions.RememberMe = true;
    p.ctx.UserOptions.SavedLogin = kDemoLogin;
    p.ctx.UserOptions.SavedPassword = stored.toStdString();
    TfLogin w(p.ctx, p.Env());
    w.show();
    QCoreApplication::processEvents();
    QVERIFY(!w.SigningIn());
    QVERIFY(p.dialogs.shown().empty());
    QCOMPARE(Child<QLineEdit>(w, "eLogin")->text(), QString(kDemoLogin));
    QVERIFY(Child<QLineEdit>(w, "ePassword")->text().isEmpty());
    Type(w, "ePassword", "demo");
    QTest::keyClick(Child(w, "ePassword"), Qt::Key_Return);
    QTRY_COMPARE(w.result(), int(QDialog::Accepted));
  }

  // A service that refuses, answers HTML, faults or drops the connection: five attempts (no
  // real pauses), the log lines, "Unexpected error", and the input state again.
  void unreachableService_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("refuses (HTTP 500 without envelope)") << "http500";
    QTest::newRow("answers an HTML page") << "html";
    QTest::newRow("SOAP fault") << "fault";
    QTest::newRow("drops the connection") << "drop";
    QTest::newRow("not found") << "http404";
  }
  // The fault is armed for five calls, so all five attempts fail. The fake clock records the four
  // 10 000 ms pauses between them without waiting. Six log records and a single "Unexpected error"
  // dialog must result. The next click is the sixth call, which the fault no longer touches, so it
  // is accepted.
  void unreachableService() {
    QFETCH(QString, kind);
    Program p(*service_);
    service_->admin("/admin/fail?op=isExistsLoginPassword&n=5&kind=" + kind.toStdString());
    TfLogin w(p.ctx, p.Env());
    w.show();
    Type(w, "eLogin", kDemoLogin);
    Type(w, "ePassword", "demo");
    QTest::mouseClick(Child(w, "iLogin"), Qt::LeftButton);
    QTRY_VERIFY(!w.SigningIn());
    QCOMPARE(p.Captions(), std::vector<std::string>{"Unexpected error"});
    QCOMPARE(p.LogLines(), size_t(6));
    QCOMPARE(p.clock.sleeps(), (std::vector<int64_t>{10000, 10000, 10000, 10000}));
    QVERIFY(!p.ctx.session.SignedIn);
    // Usable again: the next attempt goes through.
    QTest::mouseClick(Child(w, "iLogin"), Qt::LeftButton);
    QTRY_COMPARE(w.result(), int(QDialog::Accepted));
  }

  void links_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("url");
    QTest::newRow("sign up") << "lSignUp" << QString(kWeb) + "/registration.jsp";
    QTest::newRow("forgot password") << "lForgotPassword" << QString(kWeb) + "/remindPassword.jsp";
    QTest::newRow("logo") << "iLogo" << QString(kWeb);
    QTest::newRow("bottom picture") << "iBottom_right" << QString(kWeb);
  }
  // Each click must open exactly one URL through the recording shell.
  void links() {
    QFETCH(QString, name);
    QFETCH(QString, url);
    Program p(*service_);
    TfLogin w(p.ctx, p.Env());
    w.show();
    QTest::mouseClick(Child(w, name.toUtf8()), Qt::LeftButton);
    QCOMPARE(p.shell.opened(), std::vector<std::string>{url.toStdString()});
  }

  void optionsAndLogWithoutTheirDialogsStayDisabled() {
    Program p(*service_);
    TfLogin w(p.ctx, p.Env());
    // This env sets neither openOptions nor openLog, so both links stay disabled.
    QVERIFY(!Child(w, "lOptions")->isEnabled());
    QVERIFY(!Child(w, "lViewLog")->isEnabled());
  }

  void drags_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("moves");
    QTest::newRow("left strip") << "iZoroduzo" << true;
    QTest::newRow("background picture") << "iCenter" << true;
    QTest::newRow("bottom strip") << "iBottom_left" << true;
    QTest::newRow("remember me label") << "lRememberMe" << true;
    QTest::newRow("no account label") << "lDontHaveAccount" << true;
    QTest::newRow("LOGIN") << "iLogin" << false;
    QTest::newRow("login box") << "eLogin" << false;
    QTest::newRow("logo") << "iLogo" << false;
  }
  // The press is at (3, 3) inside the child. Background parts and plain labels start a window move
  // on the press; inputs, buttons and the logo do not. The release ends the press, so no mouse
  // grab outlasts the test.
  void drags() {
    QFETCH(QString, name);
    QFETCH(bool, moves);
    Program p(*service_);
    TfLogin w(p.ctx, p.Env());
    w.show();
    QSignalSpy spy(&w, &TfLogin::moveStarted);
    QWidget* c = Child(w, name.toUtf8());
    QTest::mousePress(c, Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(spy.count(), moves ? 1 : 0);
    QTest::mouseRelease(c, Qt::LeftButton, {}, QPoint(3, 3));
  }

  // The first showing in the process starts the automatic check; later showings do not.
  void updateCheckStartsAtTheFirstShowingOnly() {
    // The service is set to report version 211 before the checker is built.
    service_->admin("/admin/version?value=211");
    Program p(*service_);
    zd::test::InlineUiThread ui;
    zd::UpdateChecker checker(
        {p.ctx.ServiceProxy, p.ctx.log, p.clock, p.dialogs, p.shell, ui, kWeb});
    zd::ui::LoginWindowEnv env = p.Env();
    env.updates = &checker;
    std::shared_ptr<zd::TCheckUpdateThread> first;
    {
      // The first window starts the automatic check, which is not marked as started by the user.
      // It also clears CheckUpdatesAtStart, which is why the second window leaves Current()
      // unchanged.
      TfLogin w(p.ctx, env);
      w.show();
      first = checker.Current();
      QVERIFY(first);
      QVERIFY(!first->ByUser());
      QVERIFY(!p.ctx.CheckUpdatesAtStart);
    }
    TfLogin again(p.ctx, env);
    again.show();
    QCOMPARE(checker.Current(), first);
    // The test waits for the check to finish before asserting that no dialog was shown.
    checker.WaitForRunning();
    QVERIFY(p.dialogs.shown().empty());  // 211, automatic: silent
  }

 private:
  std::unique_ptr<zd::test::RefService> service_;
};

QTEST_MAIN(TestLoginWindow)
#include "test_login_window.moc"
