// Qt Test: the Options dialog's pages, focus on a faulty field, enabling rules, and a proxy set
// in the dialog carrying the next service call through a real proxy.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "service/soap_desktop_app.h"
#include "support/canned_http_server.h"
#include "support/fakes.h"
#include "support/tiny_proxy.h"
#include "ui/app_context.h"
#include "ui/dialogs/options_dialog.h"

using zd::ui::OptionsPage;
using zd::ui::TfOptions;

namespace {

// Holds everything the dialog depends on. Every test declares it before the dialog, so the options
// and the callbacks that capture this outlive the dialog.
struct Harness {
  zd::test::TempDir dir;
  zd::EventLog log{dir.file("errors.log")};
  zd::test::RecordingDialogs dialogs;
  // The tests read the dialog's outcome from this options object; by default MaxThreads is 5 and
  // the segment size is 100.
  zd::TUserOptions options = zd::DefaultUserOptions();
  // These count calls of the last two dependencies in deps() order. OK without any change must
  // raise only saved.
  int recreated = 0;
  int saved = 0;
  std::string systemProxy;  // the desktop's proxy list string ("" = none)

  // The order is fixed: options, dialogs, log, the system-proxy lookup, then the two counting
  // callbacks.
  TfOptions::Deps deps() {
    return {options,
            dialogs,
            log,
            [this]() -> std::optional<std::string> {
              // An empty systemProxy is reported as no system proxy at all, not as an empty
              // string.
              if (systemProxy.empty()) return std::nullopt;
              return systemProxy;
            },
            [this] { ++recreated; },
            [this] { ++saved; }};
  }
};

QLineEdit* Edit(QWidget& w, const char* name) { return w.findChild<QLineEdit*>(name); }
QCheckBox* Box(QWidget& w, const char* name) { return w.findChild<QCheckBox*>(name); }
QTabWidget* Pages(QWidget& w) { return w.findChild<QTabWidget*>("pcOptions"); }
QString PageName(QWidget& w) { return Pages(w)->currentWidget()->objectName(); }
// The edit that has the focus (a stepper takes the focus for its edit).
QWidget* FocusedEdit(QWidget& w) {
  QWidget* f = w.focusWidget();
  // A stepper holding the focus is mapped to its edit, so tests can compare against the line edit
  // itself.
  if (auto* s = qobject_cast<zd::ui::IntStepper*>(f)) return s->edit();
  return f;
}

}  // namespace

class TestOptionsDialog : public QObject {
  Q_OBJECT
 private slots:
  void callerPicksTheFirstPage_data() {
    QTest::addColumn<int>("first");
    QTest::addColumn<QString>("page");
    QTest::newRow("upload options menu") << int(OptionsPage::Upload) << "tsUpload";
    QTest::newRow("login window link") << int(OptionsPage::Proxy) << "tsProxy";
  }
  void callerPicksTheFirstPage() {
    QFETCH(int, first);
    QFETCH(QString, page);
    Harness h;
    TfOptions d(h.deps(), OptionsPage(first));
    QCOMPARE(PageName(d), page);
    QCOMPARE(d.windowTitle(), QStringLiteral("Options"));
    // The Upload fields are filled even when the dialog opens on another page, and the default
    // segment size shows as 100.
    QCOMPARE(Edit(d, "eSegmentSize")->text(), QStringLiteral("100"));
  }

  // A faulty field keeps the page, shows the message, and takes the focus with its text selected.
  void pageChangeIsValidated_data() {
    QTest::addColumn<int>("first");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("useProxy");
    QTest::addColumn<QString>("message");
    // Each row is the page to start on, the field, its text, the proxy box state and the expected
    // message; an empty message means no message may appear.
    QTest::newRow("letters in retries") << int(OptionsPage::Upload) << "eRetriesNumber"
                                        << "ab" << false << "Please enter an integer.";
    QTest::newRow("segment size 5")
        << int(OptionsPage::Upload) << "eSegmentSize"
        << "5" << false << "Please enter an integer between 10 and 10240.";
    QTest::newRow("retry delay 0") << int(OptionsPage::Upload) << "eRetryDelay"
                                   << "0" << false << "Please enter an integer between 1 and 600.";
    QTest::newRow("port 80a with proxy") << int(OptionsPage::Proxy) << "eProxyPort"
                                         << "80a" << true << "Please enter an integer.";
    // The port is checked only while the proxy is in use, so "80a" passes with the box unchecked.
    QTest::newRow("port 80a without proxy") << int(OptionsPage::Proxy) << "eProxyPort"
                                            << "80a" << false << "";
    QTest::newRow("valid segment size") << int(OptionsPage::Upload) << "eSegmentSize"
                                        << "512" << false << "";
  }
  void pageChangeIsValidated() {
    QFETCH(int, first);
    QFETCH(QString, edit);
    QFETCH(QString, text);
    QFETCH(bool, useProxy);
    QFETCH(QString, message);
    Harness h;
    TfOptions d(h.deps(), OptionsPage(first));
    d.show();
    Box(d, "cbUseProxy")->setChecked(useProxy);
    Edit(d, edit.toLatin1())->setText(text);
    const QString before = PageName(d);
    // With two tabs, 1 - index flips 0 to 1 and 1 to 0, so the move always leaves the starting
    // page.
    Pages(d)->setCurrentIndex(1 - Pages(d)->currentIndex());
    if (message.isEmpty()) {
      QVERIFY(PageName(d) != before);
      QVERIFY(h.dialogs.shown().empty());
      return;
    }
    QCOMPARE(PageName(d), before);
    QCOMPARE(h.dialogs.shown().size(), size_t(1));
    // Every fault uses the same caption and Information icon. Only the text differs by range, for
    // example 10 to 10240 for the segment size.
    QCOMPARE(h.dialogs.shown()[0].caption, std::string("Incorrect integer"));
    QCOMPARE(h.dialogs.shown()[0].icon, zd::DialogIcon::Information);
    QCOMPARE(QString::fromStdString(h.dialogs.shown()[0].text), message);
    QCOMPARE(FocusedEdit(d), Edit(d, edit.toLatin1()));
    QCOMPARE(Edit(d, edit.toLatin1())->selectedText(), text);
  }

  void okWithAFaultStaysOpenOnTheFieldsPage() {
    Harness h;
    TfOptions d(h.deps(), OptionsPage::Proxy);
    d.show();
    // eMaxThreads sits on the Upload page while the dialog shows Proxy, and 0 is below its range
    // of 1 to 10.
    Edit(d, "eMaxThreads")->setText("0");  // on the page not shown
    d.findChild<QPushButton*>("bOk")->click();
    // A failed check leaves the dialog open with its result still Rejected instead of Accepted.
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QCOMPARE(PageName(d), QStringLiteral("tsUpload"));
    QCOMPARE(FocusedEdit(d), Edit(d, "eMaxThreads"));
    QCOMPARE(h.dialogs.shown().at(0).text,
             std::string("Please enter an integer between 1 and 10."));
    // Nothing is saved, and MaxThreads keeps its default of 5, so no field was written back.
    QCOMPARE(h.saved, 0);
    QCOMPARE(h.options.MaxThreads, 5);
  }

  void okWithoutChangeSavesWithoutNewProxy() {
    Harness h;
    TfOptions d(h.deps(), OptionsPage::Upload);
    d.findChild<QPushButton*>("bOk")->click();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(h.saved, 1);
    // Unchanged proxy settings leave the service proxy as it is; only the save callback runs.
    QCOMPARE(h.recreated, 0);
  }

  void checkBoxesEnableAndShowTheirFields() {
    Harness h;
    // The value is in the system's "host:port" form, which the dialog splits into server
    // "sys.proxy" and port "3128" once the system settings box is checked.
    h.systemProxy = "sys.proxy:3128";
    TfOptions d(h.deps(), OptionsPage::Proxy);
    QVERIFY(Edit(d, "eProxyServer")->isHidden());
    QVERIFY(!Edit(d, "eLimitUploadSpeed")->isEnabled());
    QVERIFY(Box(d, "cbAlwaysRetry")->isHidden());
    Box(d, "cbLimitUploadSpeed")->setChecked(true);
    QVERIFY(Edit(d, "eLimitUploadSpeed")->isEnabled());
    Box(d, "cbUseProxy")->setChecked(true);
    QVERIFY(!Edit(d, "eProxyServer")->isHidden());
    QVERIFY(!Edit(d, "eProxyUser")->isEnabled());
    Box(d, "cbAuthenticate")->setChecked(true);
    QVERIFY(Edit(d, "eProxyUser")->isEnabled());
    QVERIFY(Edit(d, "eProxyPassword")->echoMode() == QLineEdit::Password);
    QCOMPARE(Box(d, "cbUseIESettings")->text(), QStringLiteral("Use system proxy settings"));
    Box(d, "cbUseIESettings")->setChecked(true);
    QVERIFY(!Edit(d, "eProxyServer")->isEnabled());
    QCOMPARE(Edit(d, "eProxyServer")->text(), QStringLiteral("sys.proxy"));
    QCOMPARE(Edit(d, "eProxyPort")->text(), QStringLiteral("3128"));
    QVERIFY(h.options.ProxyServer.empty());  // only the fields show it
    d.findChild<QPushButton*>("bCancel")->click();
    QCOMPARE(h.options.ProxyServer, std::string());
    QCOMPARE(h.recreated, 0);
    // Cancel neither saves nor re-creates, and the options never took the server that the fields
    // showed.
    QCOMPARE(h.saved, 0);
  }

  void stepperStepsWithinItsRangeAndWritesPlainDigits() {
    Harness h;
    h.options.UploadSpeedLimit = 1250;
    TfOptions d(h.deps(), OptionsPage::Upload);
    QCOMPARE(Edit(d, "eLimitUploadSpeed")->text(), QStringLiteral("1250"));
    auto* seg = d.findChild<zd::ui::IntStepper*>("udSegmentSize");
    // Each step adds 10, so two steps take 100 to 120.
    seg->stepBy(2);
    QCOMPARE(seg->edit()->text(), QStringLiteral("120"));
    seg->edit()->setText("10235");
    // 10235 plus one step of 10 would be 10245, beyond the maximum, so the value stops at 10240.
    seg->stepBy(1);
    QCOMPARE(seg->edit()->text(), QStringLiteral("10240"));
    QCOMPARE(Edit(d, "eMaxThreads")->maxLength(), 2);
  }

  // Through the program's own context: OK re-creates the service proxy, and the next call goes
  // through the proxy that was just entered.
  void proxyTakesEffectForTheNextCall() {
    if (!zd::test::TinyProxy::Binary()) QSKIP("tinyproxy is not installed");
    zd::test::TinyProxy proxy;
    zd::test::CannedHttpServer origin;
    QTemporaryDir dir;
    // The context is built by hand: default options, files under the temporary directory, and a
    // service proxy aimed at the canned HTTP server.
    zd::ui::AppContext ctx;
    ctx.appDataFolder = dir.path().toStdString();
    ctx.serviceRoot = origin.url();
    ctx.paths = zd::MakeAppPaths(ctx.appDataFolder);
    ctx.UserOptions = zd::DefaultUserOptions();
    ctx.ServiceProxy.replace(
        zd::CreateServiceProxy(ctx.UserOptions, zd::ServiceEndpointAt(ctx.serviceRoot)));
    const std::string ok = zd::test::CannedHttpServer::Reply(
        200, "OK", "text/xml",
        "<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body><r><x>true"
        "</x></r></e:Body></e:Envelope>");

    // ShowOptionsDialog blocks inside the modal dialog, so the answers are queued on a zero timer
    // that fires once the dialog's loop handles events.
    QTimer::singleShot(0, [&] {
      auto* d = qobject_cast<TfOptions*>(QApplication::activeModalWidget());
      QVERIFY(d);
      QCOMPARE(PageName(*d), QStringLiteral("tsProxy"));
      Box(*d, "cbUseProxy")->setChecked(true);
      Edit(*d, "eProxyServer")->setText("127.0.0.1");
      Edit(*d, "eProxyPort")->setText(QString::number(proxy.port()));
      d->findChild<QPushButton*>("bOk")->click();
    });
    // A true return stands for OK; the new options are then in ctx and written to OptionsFile.
    QVERIFY(zd::ui::ShowOptionsDialog(nullptr, ctx, OptionsPage::Proxy));
    QVERIFY(ctx.UserOptions.UseProxy);
    QVERIFY(QFile::exists(QString::fromStdString(ctx.paths.OptionsFile)));
    origin.reply(ok);
    QVERIFY(ctx.ServiceProxy.get()->hasRightUpload());
    // The Via header naming tinyproxy shows that the request reached the origin through the proxy
    // rather than directly.
    QVERIFY(origin.requests().at(0).header("Via").find("tinyproxy") != std::string::npos);
  }
};

QTEST_MAIN(TestOptionsDialog)
#include "test_options_dialog.moc"
