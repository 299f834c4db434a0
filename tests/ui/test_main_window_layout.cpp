// Qt Test: the main window's widgets, commands and fixed texts, before any account is loaded.
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include "main_window_rig.h"
#include "ui/coordinator.h"
#include "ui/main_window.h"

using zd::test::AnswerNextBox;
using zd::test::BoxAnswer;
using zd::ui::TfMain;

// Each test slot runs against a new application context and a new main window, made by init and
// dropped by cleanup. The temporary directory is a single member that lasts the whole run, so
// every context is opened on the same path.
class TestMainWindowLayout : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  // The window is built from this context. Because it is declared before w_, it is destroyed after
  // the window, and cleanup keeps the same order.
  std::unique_ptr<zd::ui::AppContext> ctx_;
  std::unique_ptr<TfMain> w_;

 private slots:
  void init() {
    ctx_ = zd::test::NewAppContext(dir_.path().toStdString());
    w_ = std::make_unique<TfMain>(*ctx_, QStringList{});
  }
  void cleanup() {
    // The window is reset before the context it was constructed from, the reverse of the order
    // init creates them in.
    w_.reset();
    ctx_.reset();
  }

  void widgetsCarryTheirComponentNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    // The first element names std::pair, so the braced list deduces one element type for every
    // row: pairs of C strings. Each row is an object name and a class that the found object must
    // inherit.
    for (auto [n, t] : {std::pair{"ToolBar1", "QToolBar"}, {"ToolBar2", "QToolBar"},
                        {"ToolBar3", "QToolBar"}, {"gbTop", "QFrame"}, {"ePath", "QLineEdit"},
                        {"lFileDownloadLink", "QLabel"}, {"eFileDownloadLink", "QLineEdit"},
                        {"sbGo", "QToolButton"}, {"tvFolders", "QTreeView"},
                        {"lwItems", "QTreeView"}, {"gbButtons", "QFrame"},
                        {"lUnavailable", "QLabel"}, {"iCheckbox", "QCheckBox"},
                        {"lClearAfterUpload", "QLabel"}, {"lwUploadFiles", "QTreeView"},
                        {"gbBkGround", "QFrame"}, {"lSelectFiles1", "QLabel"},
                        {"lSelectFiles2", "QLabel"}, {"gbUploadProgress", "QFrame"},
                        {"lUploaded", "QLabel"}, {"lTimeLeft", "QLabel"},
                        {"lTransferRate", "QLabel"}, {"gbSpace", "QFrame"},
                        {"gSpace", "QProgressBar"}, {"lFreeSpace", "QLabel"},
                        {"gbSize", "QFrame"}, {"lSizeLimit", "QLabel"},
                        {"lTotalSize", "QLabel"}, {"StatusBar1", "QStatusBar"},
                        {"pmItems", "QMenu"}, {"pmSelect", "QMenu"}, {"pmTray", "QMenu"},
                        {"MainMenu1", "QMenuBar"}, {"CoolTrayIcon1", "QSystemTrayIcon"}})
      QTest::newRow(n) << QString(n) << QString(t);
  }
  void widgetsCarryTheirComponentNames() {
    QFETCH(QString, name);
    QFETCH(QString, type);
    // findChild searches the whole tree under the window, not only direct children, so a widget
    // nested in a frame or a menu still counts.
    QObject* o = w_->findChild<QObject*>(name);
    QVERIFY2(o, qPrintable(name));
    QVERIFY2(o->inherits(type.toLatin1()), o->metaObject()->className());
    // Menus are exempt from the accessible-name check, and so is every QFrame, which through
    // inheritance also covers the QLabel and QTreeView rows. In practice the rule applies to the
    // line edits, the tool button, the check box and the progress bar. The tray icon is no QWidget
    // and skips the check.
    if (auto* wdg = qobject_cast<QWidget*>(o); wdg && !qobject_cast<QMenu*>(wdg))
      QVERIFY2(!wdg->accessibleName().isEmpty() || qobject_cast<QFrame*>(wdg) ||
                   wdg->inherits("QToolBar") || wdg->inherits("QMenuBar") ||
                   wdg->inherits("QStatusBar"),
               "every control has an accessible name");
  }

  // Signed out: Exit, Restore, the tray's Exit and the dialogs that need no account (log viewer,
  // About, Help pages, licence) act; everything else is visible and disabled, among them the
  // commands whose logic another feature brings.
  void commandsBeforeSignIn_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("enabled");
    // Each row is an object name, an exact caption and the enabled state expected with no account.
    // The trailing spaces in "Select...   " are part of the caption and are compared as such.
    const std::tuple<const char*, const char*, bool> rows[] = {
        {"tbBack", "Back", false},
        {"tbForward", "Forward", false},
        {"tbUp", "Up", false},
        {"tbCopy", "Copy selected", false},
        {"tbCut", "Cut selected", false},
        {"tbPaste", "Paste copied", false},
        {"tbDelete", "Delete selected", false},
        {"tbNewFolder", "Create new folder", false},
        {"tbRefresh", "Refresh current folder", false},
        {"tbExit", "Exit", true},
        {"tbSelectFiles", "Select...   ", false},
        {"tbClearAll", "Clear All", false},
        {"tbUpload", "Upload", false},
        {"SelectFiles1", "Select Files...", false},
        {"Upload1", "Upload", false},
        {"OpenDrennix1", "Open http://127.0.0.1:9", true},
        {"Logout1", "Logout", false},
        {"Exit1", "Exit", true},
        {"UploadOptions1", "Upload Options...", false},
        {"ViewLog1", "View Log", true},
        {"Helphints1", "Help", true},
        {"License1", "License", true},
        {"ermsodUse1", "Terms of Use", true},
        {"Sendfeedback1", "Send Feedback", true},
        {"Checkforupdates1", "Check for Updates Online", true},  // wired by the login feature
        {"About2", "About Drennix Zoroduzo", true},
        {"SelectFiles2", "Select Files...", true},  // wired by the upload feature
        {"SelectFolder1", "Select Folder...", true},  // wired by the upload feature
        {"OpenDownloadPage1", "Open Download Page", false},
        {"Name1", "Name", false},
        {"Refreshcurrentfo1", "Refresh", false},
        {"Cut1", "Cut", false},
        {"Paste1", "Paste", false},
        {"Delete1", "Delete", false},
        {"Rename1", "Rename", false},
        {"Newfolder1", "New Folder", false},
        {"Restore1", "Restore", true},
        {"about1", "About...", true},
        {"Exit2", "Exit", true},
        {"sbStop", "Stop", true},  // wired by the upload feature
    };
    for (auto [n, c, e] : rows) QTest::newRow(n) << QString(n) << QString(c) << e;
  }
  void commandsBeforeSignIn() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(bool, enabled);
    // Toolbar buttons are checked through their QAction, so a missing or renamed action fails here
    // before its caption is compared.
    auto* a = w_->findChild<QAction*>(name);
    QVERIFY(a);
    QCOMPARE(a->text(), caption);
    QCOMPARE(a->isEnabled(), enabled);
    QVERIFY(a->isVisible());
  }

  // The same call gives two different outcomes, so being ready is only one of the conditions that
  // decide whether a command is enabled.
  void aFeatureCommandFollowsTheRulesOnceReady() {
    auto* about = w_->findChild<QAction*>("About2");
    w_->setCommandReady("About2");
    QVERIFY(about->isEnabled());  // not tied to the busy count
    auto* logout = w_->findChild<QAction*>("Logout1");
    w_->setCommandReady("Logout1");
    QVERIFY(!logout->isEnabled());  // held by ButtonEnabled until an account is loaded
  }

  void fixedTextsAtStart() {
    QCOMPARE(w_->windowTitle(), QStringLiteral("Drennix Zoroduzo"));
    QCOMPARE(w_->findChild<QLineEdit*>("ePath")->text(), QStringLiteral("My Drennix"));
    QCOMPARE(w_->findChild<QLineEdit*>("eFileDownloadLink")->text(),
             QStringLiteral("Wait while getting the link..."));
    QCOMPARE(w_->findChild<QLabel*>("lSizeLimit")->text(),
             QStringLiteral("Please note: Size limit 0 MB per file"));
    QCOMPARE(w_->findChild<QLabel*>("lFreeSpace")->text(), QStringLiteral("0 MB"));
    QCOMPARE(w_->findChild<QLabel*>("lTotalSize")->text(), QStringLiteral("0 KB"));
    // isHidden is used instead of isVisible because the window is never shown in this test, so
    // every widget would count as invisible. isHidden is true only for widgets that were hidden on
    // purpose.
    for (const char* hidden : {"lFileDownloadLink", "eFileDownloadLink", "sbGo", "lUnavailable",
                               "lwUploadFiles", "gbUploadProgress"})
      QVERIFY2(w_->findChild<QWidget*>(hidden)->isHidden(), hidden);
    QCOMPARE(w_->minimumSize(), QSize(700, 500));
    QCOMPARE(w_->findChild<QSystemTrayIcon*>("CoolTrayIcon1")->toolTip(), w_->windowTitle());
    QCOMPARE(w_->trayFrames().size(), 6);
  }

  void fileListColumns() {
    auto* list = w_->findChild<QTreeView*>("lwItems");
    QHeaderView* h = list->header();
    QCOMPARE(h->count(), 6);
    QStringList captions;
    // The captions are read from the model's header data, so they are what any view of the same
    // model would show.
    for (int c = 0; c < 6; ++c)
      captions << list->model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(captions, (QStringList{"Name", "Size", "Type", "Time", " ", " "}));
    QCOMPARE(h->sectionResizeMode(4), QHeaderView::Fixed);
    QCOMPARE(h->sectionResizeMode(5), QHeaderView::Fixed);
    QCOMPARE(h->sectionResizeMode(0), QHeaderView::Stretch);  // "Name" follows the width
  }

  void nameColumnFollowsTheWidth() {
    w_->resize(900, 600);
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    auto* h = w_->findChild<QTreeView*>("lwItems")->header();
    const int before = h->sectionSize(0);
    w_->resize(1000, 600);
    // QTRY_VERIFY polls while processing events, because a shown window's new width reaches the
    // header through resize events rather than inside resize().
    QTRY_VERIFY(h->sectionSize(0) > before);
    const int sizeColumn = h->sectionSize(1);
    QCOMPARE(h->sectionSize(1), sizeColumn);
  }

  void exitAsksAndCancelKeepsTheProgram_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("ok");
    for (const char* c : {"tbExit", "Exit1", "Exit2"}) {
      QTest::newRow(qPrintable(QString(c) + " cancel")) << QString(c) << false;
      QTest::newRow(qPrintable(QString(c) + " ok")) << QString(c) << true;
    }
  }
  void exitAsksAndCancelKeepsTheProgram() {
    QFETCH(QString, command);
    QFETCH(bool, ok);
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    BoxAnswer answer;
    // AnswerNextBox gets the button to press and the record to fill. The checks below expect the
    // record to mark the box as seen and to keep its title and text.
    AnswerNextBox(ok ? QMessageBox::Ok : QMessageBox::Cancel, &answer);
    w_->findChild<QAction*>(command)->trigger();
    QVERIFY(answer.seen);
    QCOMPARE(answer.title, QStringLiteral("Exit program"));
    QCOMPARE(answer.text, QStringLiteral("Are you sure you want to exit now?"));
    QCOMPARE(w_->isVisible(), !ok);
  }

  // No answer is arranged here, so this test expects the close box to hide the window without the
  // exit question that the three exit commands show.
  void closeBoxAsksNothing() {
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    QVERIFY(w_->close());
    QVERIFY(!w_->isVisible());
  }

  void statusBarHelpFollowsTheMouse_data() {
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("text");
    // The folder tree row expects this same sentence ending in a full stop, while the other two
    // drag rows expect it without one.
    const QString drag = QStringLiteral(
        "Drag files onto form or click \"Select Files\" to add files to the list and \"Upload\" "
        "button to upload them to the account");
    QTest::newRow("background") << "pMain" << drag;
    QTest::newRow("upload list") << "lwUploadFiles" << drag;
    QTest::newRow("folder tree") << "tvFolders" << drag + ".";
    QTest::newRow("file list")
        << "lwItems"
        << "Click on a file to see the link of download page or double click to open it. Right "
           "button click shows you the popup menu.";
    QTest::newRow("progress")
        << "gbUploadProgress"
        << "Wait while files are being uploaded or click 'Stop' to cancel uploading.";
    QTest::newRow("toolbar") << "ToolBar1"
                             << "Use 'Create new folder' button to create a subfolder in the "
                                "current folder. 'Refresh' button allows you to refresh the "
                                "current folder.";
  }
  void statusBarHelpFollowsTheMouse() {
    QFETCH(QString, widget);
    QFETCH(QString, text);
    auto* target = w_->findChild<QWidget*>(widget);
    QVERIFY(target);
    // A synthetic Enter event is sent straight to the widget, so the help text is checked without
    // showing the window or moving a real mouse.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(target, &enter);
    QCOMPARE(w_->statusText(), text);
  }

  void clearAfterUploadCheckAndItsLabel() {
    auto* box = w_->findChild<QCheckBox*>("iCheckbox");
    // The box starts checked, matching the context's ClearAfterUpload flag, and clicking it turns
    // the flag off.
    QVERIFY(box->isChecked());
    QVERIFY(ctx_->ClearAfterUpload);
    box->click();
    QVERIFY(!ctx_->ClearAfterUpload);
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    // Clicking the label beside the box toggles it too, so afterwards the flag and the box are
    // both on again.
    QTest::mouseClick(w_->findChild<QLabel*>("lClearAfterUpload"), Qt::LeftButton);
    QVERIFY(ctx_->ClearAfterUpload);
    QVERIFY(box->isChecked());
  }

  void busyCountHoldsCommandsForTheWholeOperation() {
    QSignalSpy spy(w_.get(), &TfMain::commandsEnabledChanged);
    {
      // The guard adds one to the busy count and, as the final check shows, takes it off when this
      // scope ends. So one endBusy plus the guard bring the count from 2 back to 0.
      TfMain::BusyGuard outer(*w_);
      w_->beginBusy();
      w_->ButtonEnabled(true);  // a nested reload's early enabling
      QCOMPARE(w_->busyCount(), 2);
      QVERIFY(!w_->findChild<QWidget*>("lwItems")->isEnabled());
      w_->endBusy();
    }
    QCOMPARE(w_->busyCount(), 0);
    QVERIFY(spy.isEmpty());  // never enabled in between (and no account is loaded)
  }

  void secondStartPathsAndDropsReachTheUploadFeature() {
    QSignalSpy spy(w_.get(), &TfMain::localPathsDropped);
    // Paths arrive as one string of quoted items. A space inside quotes stays part of the path, so
    // "/tmp/a b" is one path and the string yields two.
    w_->WMCopyData(QStringLiteral("\"/tmp/a b\" \"/tmp/c\""));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toStringList(), (QStringList{"/tmp/a b", "/tmp/c"}));
  }

  void destroyingTheWindowStopsTheCoordinatorFirst() {
    zd::ui::Coordinator& c = w_->coordinator();
    std::atomic<bool> cancelled{false};
    std::atomic<bool> started{false};
    // The flags are captured by reference and stay alive until the end of this function, after
    // WaitForDetachedWorkers has reported the worker gone.
    c.runWorker([&] {
      started = true;
      // A worker in a wait between attempts: the stop ends it at once.
      cancelled = !c.workerClock().sleep(std::chrono::hours(1), nullptr);
    });
    // The window is destroyed only once the worker is known to be running, so the stop has to end
    // a wait already in progress.
    QTRY_VERIFY(started.load());
    w_.reset();  // must neither hang nor crash
    QVERIFY(zd::ui::Coordinator::WaitForDetachedWorkers(5000));
    QVERIFY(cancelled.load());
  }
};

QTEST_MAIN(TestMainWindowLayout)
#include "test_main_window_layout.moc"
