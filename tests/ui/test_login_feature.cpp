// Qt Test: start-up through the login and loading windows with remembered credentials, and
// Logout back to the login window (filled, nothing started), against the reference service.
#include <QAction>
#include <QLineEdit>
#include <QtTest>
#include <functional>
#include <memory>

#include "service/md5.h"
#include "support/fakes.h"
#include "support/refservice_fixture.h"
#include "ui/coordinator.h"
#include "ui/dialogs/login_window.h"
#include "ui/main_window.h"

namespace {

// Runs `step` on the next modal window that shows (the login window inside FormShow's exec).
void OnNextModal(const char* objectName, std::function<void(QWidget*)> step) {
  auto* timer = new QTimer(qApp);
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, objectName, step] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || w->objectName() != objectName || !w->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    step(w);
  });
  timer->start();
}

}  // namespace

class TestLoginFeature : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    service_ = std::make_unique<zd::test::RefService>();
    service_->admin("/admin/populate?login=demo@example.com&folders=30");
  }
  void cleanupTestCase() { service_.reset(); }

  void logout_data() {
    QTest::addColumn<bool>("signInAgain");
    QTest::newRow("sign in again with Enter") << true;
    QTest::newRow("close the login window: the program ends") << false;
  }
  void logout() {
    QFETCH(bool, signInAgain);
    zd::test::TempDir dir;
    zd::ui::AppContext ctx;
    ctx.appDataFolder = dir.path();
    ctx.serviceRoot = service_->url();
    ctx.webRoot = service_->url();
    {
      // Remembered credentials in the options file that the window's creation reads.
      zd::AppPaths paths = zd::MakeAppPaths(dir.path());
      zd::TUserOptions o = zd::DefaultUserOptions();
      o.RememberMe = true;
      o.SavedLogin = "demo@example.com";
      o.SavedPassword = zd::passwordToMD5("demo");
      zd::SaveUserOptions(o, paths.DataFolder, paths.OptionsFile, ctx.log);
    }
    zd::ui::TfMain window(ctx, {});
    bool loaded = false;
    connect(&window, &zd::ui::TfMain::accountLoadedChanged, this, [&](bool ok) { loaded = ok; });
    QVERIFY(window.FormShow());  // the login window signed in by itself
    QVERIFY(ctx.session.SignedIn);
    window.show();
    QTRY_VERIFY(loaded);
    QTRY_VERIFY(!QApplication::activeModalWidget());  // the loading window is gone
    QVERIFY(window.coordinator().account().FolderRowCount() > 30);

    ctx.StartingUp = false;  // the first activation has passed
    bool filledAndIdle = false;
    OnNextModal("TfLogin", [&](QWidget* w) {
      auto* login = static_cast<zd::ui::TfLogin*>(w);
      filledAndIdle =
          !login->SigningIn() && w->findChild<QLineEdit*>("eLogin")->text() == "demo@example.com" &&
          w->findChild<QLineEdit*>("ePassword")->text().size() == 36 && login->RememberMeChecked();
      if (signInAgain)
        QTest::keyClick(w->findChild<QLineEdit*>("ePassword"), Qt::Key_Return);
      else
        login->close();
    });
    loaded = false;
    window.findChild<QAction*>("Logout1")->trigger();
    QTRY_VERIFY(filledAndIdle);
    if (signInAgain) {
      QTRY_VERIFY(loaded);
      QTRY_VERIFY(window.isVisible());
      QVERIFY(ctx.session.SignedIn);
    } else {
      QTRY_VERIFY(!window.isVisible());
      QVERIFY(!ctx.session.SignedIn);
      QCOMPARE(window.coordinator().account().FolderRowCount(), 0);
    }
  }

 private:
  std::unique_ptr<zd::test::RefService> service_;
};

QTEST_MAIN(TestLoginFeature)
#include "test_login_feature.moc"
