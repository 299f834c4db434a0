// Qt Test: the loading window's start of the data load, its close when the data have arrived,
// and an early close that cancels the load without hanging and ends the program.
#include <QLabel>
#include <QtTest>
#include <memory>

#include "browser/account_browser.h"
#include "service/md5.h"
#include "service/soap_desktop_app.h"
#include "service/soap_transport.h"
#include "support/fakes.h"
#include "support/refservice_fixture.h"
#include "ui/dialogs/loading_window.h"

using zd::ui::TfLoading;

namespace {

// A view that counts what the data load showed.
class CountingView final : public zd::BrowserView {
 public:
  void TreeRebuilt(const zd::FolderTree&) override { ++shown; }
  void ShowSpaceBar(const zd::SpaceBarState&) override { ++shown; }
  int shown = 0;
};

// The signed-in demo account's data load against the reference service, on the program's
// user-interface thread (the Qt one), so that its last step waits for this thread.
struct Load {
  zd::test::TempDir dir;
  zd::ui::AppContext ctx;
  zd::test::FakeClock clock;
  zd::test::RecordingDialogs dialogs;
  zd::AccountData account;
  zd::AccountLimits limits;
  CountingView view;
  std::unique_ptr<zd::AccountBrowser> browser;

  // `realPauses`: the 10 s pauses between attempts really wait (only a cancel ends them).
  explicit Load(const zd::test::RefService& rs, bool realPauses = false) {
    ctx.paths = zd::MakeAppPaths(dir.path());
    ctx.webRoot = "http://web.example";
    ctx.ServiceProxy.replace(
        zd::CreateServiceProxy(zd::DefaultUserOptions(), zd::ServiceEndpointAt(rs.url())));
    ctx.session.setCredentials("demo@example.com", zd::passwordToMD5("demo"));
    browser = std::make_unique<zd::AccountBrowser>(zd::BrowserDeps{
        account, limits, ctx.session, ctx.ServiceProxy, ctx.log,
        realPauses ? static_cast<zd::Clock&>(ctx.clock) : clock, dialogs, ctx.uiThread, view});
  }
  zd::ui::LoadingWindowEnv Env(int* ended, QString* status) {
    zd::ui::LoadingWindowEnv env;
    env.load = [this](zd::CancelToken& stop) {
      zd::ScopedCallCancel scope(&stop);
      browser->LoadData(&stop);
    };
    env.endProgram = [ended] { ++*ended; };
    env.setStatusText = [status](const QString& s) { *status = s; };
    return env;
  }
};

}  // namespace

class TestLoadingWindow : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { service_ = std::make_unique<zd::test::RefService>(); }
  void cleanupTestCase() { service_.reset(); }
  void init() { service_->admin("/admin/reset-faults"); }

  void looksAsDrawn() {
    Load l(*service_);
    int ended = 0;
    QString status;
    TfLoading w(l.ctx, l.Env(&ended, &status));
    QCOMPARE(w.size(), QSize(415, 292));
    QVERIFY(w.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(w.windowTitle(), QString("Receiving data from server. Please wait..."));
    QCOMPARE(w.cursor().shape(), Qt::WaitCursor);
    auto* label = w.findChild<QLabel*>("lReceivingData");
    QVERIFY(label);
    QCOMPARE(label->text(), QString("Receiving data from server. Please wait..."));
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(47, 114, 208));
    QCOMPARE(status, QString(zd::ui::kLoadingStatusText));
    for (const char* name :
         {"iCenter", "iLogo", "iZoroduzo", "iBottom_left", "iBottom_right", "iExit", "Timer1"})
      QVERIFY2(w.findChild<QObject*>(name), name);
  }

  // The first tick starts the load; a tick after it has finished closes the window.
  void loadsThenCloses() {
    Load l(*service_);
    int ended = 0;
    QString status;
    TfLoading w(l.ctx, l.Env(&ended, &status));
    w.show();
    QVERIFY(w.StartPending());
    w.Timer1Timer();
    QVERIFY(!w.StartPending());
    QTRY_VERIFY(w.LoadFinished());
    QTRY_COMPARE(w.result(), int(QDialog::Accepted));
    QVERIFY(l.browser->DataLoadOk());
    QVERIFY(l.view.shown > 0);
    QCOMPARE(ended, 0);
  }

  // Closed before the data arrived: the load is cancelled wherever it stands, nothing of it is
  // shown, the window closes at once and the program is asked to end.
  void closedEarly_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("heldBy");
    QTest::newRow("service holds a call") << "/admin/fail?op=getAllFolders&n=1&kind=delay&ms=60000"
                                          << "getAllFolders";
    QTest::newRow("pause between attempts") << "/admin/fail?op=getSpaceLimit&n=5&kind=fault"
                                            << "getSpaceLimit";
    QTest::newRow("last step waits for this thread") << ""
                                                     << "getAllFolders";
  }
  void closedEarly() {
    QFETCH(QString, fault);
    QFETCH(QString, heldBy);
    if (!fault.isEmpty()) service_->admin(fault.toStdString());
    const std::string counter = "soap." + heldBy.toStdString();
    const auto calls = [&] { return zd::test::Counter(*service_, counter); };
    const int64_t before = calls();
    Load l(*service_, /*realPauses=*/true);
    int ended = 0;
    QString status;
    TfLoading w(l.ctx, l.Env(&ended, &status));
    w.show();
    w.Timer1Timer();
    // Without running this thread's events: the load reaches its call (or its last step,
    // which then waits for this thread).
    while (calls() == before) QThread::yieldCurrentThread();
    w.close();
    QCOMPARE(ended, 1);
    QVERIFY(w.LoadCancelled());
    QCOMPARE(w.result(), int(QDialog::Rejected));
    QVERIFY(!w.isVisible());
    QCoreApplication::processEvents();
    QCOMPARE(l.view.shown, 0);
    QVERIFY(l.dialogs.shown().empty());
  }

 private:
  std::unique_ptr<zd::test::RefService> service_;
};

QTEST_MAIN(TestLoadingWindow)
#include "test_loading_window.moc"
