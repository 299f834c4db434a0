// Qt Test: the main window's commands that open the Options dialog, the log viewer, the About
// window, the Help pages and the licence.
#include <QAction>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/dialogs_feature.h"
#include "ui/dialogs/log_viewer.h"
#include "ui/dialogs/options_dialog.h"
#include "ui/main_window.h"

namespace {

// Closes the modal dialog that the command opens, after noting its class and page.
QString OpenAndClose(QAction* action) {
  // The zero-delay timer is queued before trigger; the dialog's modal event loop runs it, so it
  // inspects and rejects the dialog before trigger returns. If no modal widget is active, seen
  // stays empty and the comparison fails.
  QString seen;
  QTimer::singleShot(0, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    seen = QString::fromLatin1(modal->metaObject()->className());
    // Only the Options dialog has the pcOptions tab widget; its open page is appended, giving for
    // example "zd::ui::TfOptions/tsUpload".
    if (auto* pages = modal->findChild<QTabWidget*>("pcOptions"))
      seen += u'/' + pages->currentWidget()->objectName();
    qobject_cast<QDialog*>(modal)->reject();
  });
  action->trigger();
  return seen;
}

}  // namespace

class TestDialogsFeature : public QObject {
  Q_OBJECT
 private slots:
  void commandsAreReadyAndOpenTheirDialogs_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("opens");
    // Each row pairs an action's object name with the dialog class, and for Options the tab, that
    // it must open; the settings menu, the help menu and the tray menu are covered.
    QTest::newRow("settings menu options") << "UploadOptions1"
                                           << "zd::ui::TfOptions/tsUpload";
    QTest::newRow("settings menu log") << "ViewLog1"
                                       << "zd::ui::TfViewLog";
    QTest::newRow("help menu about") << "About2"
                                     << "zd::ui::TfAbout";
    QTest::newRow("tray menu about") << "about1"
                                     << "zd::ui::TfAbout";
  }
  void commandsAreReadyAndOpenTheirDialogs() {
    QFETCH(QString, command);
    QFETCH(QString, opens);
    QTemporaryDir dir;
    zd::ui::AppContext ctx;
    ctx.appDataFolder = dir.path().toStdString();
    // Port 9 on loopback has no listener, so the window cannot reach a service.
    ctx.serviceRoot = "http://127.0.0.1:9";
    zd::ui::TfMain window(ctx, {});
    QVERIFY(window.isCommandReady(command));
    auto* action = window.findChild<QAction*>(command);
    QVERIFY(action);
    // "Upload Options..." follows the window's enabling rule (no account loaded here).
    if (command == QLatin1String("UploadOptions1")) {
      QVERIFY(!action->isEnabled());
      action->setEnabled(true);
    }
    QCOMPARE(OpenAndClose(action), opens);
  }

  void helpAndLicenceCommandsAreReady() {
    QTemporaryDir dir;
    zd::ui::AppContext ctx;
    ctx.appDataFolder = dir.path().toStdString();
    zd::ui::TfMain window(ctx, {});
    // These commands are only checked as ready; the addresses of the help pages are tested through
    // HelpPageUrl below.
    for (const char* name :
         {"Helphints1", "ermsodUse1", "Sendfeedback1", "OpenDrennix1", "License1"})
      QVERIFY2(window.isCommandReady(QLatin1String(name)), name);
  }

  void helpPagesLieOnTheWebHost_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("url");
    QTest::newRow("home page") << "OpenDrennix1"
                               << "http://h:1/";
    QTest::newRow("help") << "Helphints1"
                          << "http://h:1/tutorial/";
    QTest::newRow("terms") << "ermsodUse1"
                           << "http://h:1/terms.jsp";
    QTest::newRow("feedback") << "Sendfeedback1"
                              << "http://h:1/feedback.jsp";
  }
  void helpPagesLieOnTheWebHost() {
    QFETCH(QString, command);
    QFETCH(QString, url);
    QCOMPARE(QString::fromStdString(zd::ui::HelpPageUrl("http://h:1", command.toLatin1())), url);
  }
};

QTEST_MAIN(TestDialogsFeature)
#include "test_dialogs_feature.moc"
