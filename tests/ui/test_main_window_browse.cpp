// Qt Test: the main window against the reference service: the account load, opening folders,
// history (including a tree rebuild), ButtonEnabled, links, keys, sorting, the unfinished-upload
// question and closing while a worker runs.
#include <QAbstractButton>
#include <QAction>
#include <QDesktopServices>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include "core/options.h"
#include "core/paths.h"
#include "main_window_rig.h"
#include "service/md5.h"
#include "support/fakes.h"
#include "support/refservice_fixture.h"
#include "ui/coordinator.h"
#include "ui/main_window.h"
#include "ui/models/file_list_model.h"
#include "ui/models/folder_tree_model.h"

using zd::test::AnswerNextBox;
using zd::test::BoxAnswer;
using zd::ui::TfMain;

namespace {

// The same login is used to fill the reference service, to store the remembered sign-in and to
// create a folder directly through the proxy.
const char* const kLogin = "demo@example.com";

// Receives the addresses that the program hands to the desktop's browser.
class UrlRecorder : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  // QDesktopServices finds this handler by the slot name "open", so the name has to match the
  // string passed to setUrlHandler. Each opened URL is appended in order.
  void open(const QUrl& url) { urls << url; }
};

}  // namespace

// The reference service and the URL recorder live for the whole test case. The temporary folder,
// the context and the window are rebuilt for each test function by init and cleanup.
class TestMainWindowBrowse : public QObject {
  Q_OBJECT
  std::unique_ptr<zd::test::RefService> svc_;
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<zd::ui::AppContext> ctx_;
  std::unique_ptr<TfMain> w_;
  // Registered as the browser handler for http and https until cleanupTestCase unregisters it, so
  // it must outlive that registration.
  UrlRecorder urls_;

  QTreeView* tree() { return w_->findChild<QTreeView*>("tvFolders"); }
  QTreeView* list() { return w_->findChild<QTreeView*>("lwItems"); }
  QAction* act(const char* n) { return w_->findChild<QAction*>(n); }
  zd::Navigation& nav() { return w_->coordinator().navigation(); }
  zd::AccountData& account() { return w_->coordinator().account(); }
  QString path() { return w_->findChild<QLineEdit*>("ePath")->text(); }
  // A step counts as finished only when the window holds no busy guard and the coordinator runs no
  // worker. The QTRY waits after each action poll this.
  bool idle() { return w_->busyCount() == 0 && w_->coordinator().runningWorkers() == 0; }

  QStringList listNames() {
    QStringList names;
    for (const auto& e : w_->fileListModel()->entries()) names << QString::fromStdString(e.caption);
    return names;
  }
  // Depth-first search from the first root, returning the row of the first node with the given
  // caption, or -1 when none has it.
  int32_t rowOf(const QString& caption) {
    const zd::TreeNode* root = account().Tree.roots().front().get();
    std::vector<const zd::TreeNode*> stack{root};
    while (!stack.empty()) {
      const zd::TreeNode* n = stack.back();
      stack.pop_back();
      if (QString::fromStdString(n->caption) == caption) return n->row;
      for (const auto& c : n->children) stack.push_back(c.get());
    }
    return -1;
  }
  // Selects a folder in the tree as a user's click would, and waits for its items.
  void clickFolder(const QString& caption) {
    // If no node is found, QVERIFY records the failure and returns from this helper only; the
    // calling test goes on.
    const zd::TreeNode* n = account().Tree.FindFirstNodeWithRow(rowOf(caption));
    QVERIFY(n);
    // Changing the current index is what starts the folder load, just as a mouse selection would.
    tree()->setCurrentIndex(w_->folderTreeModel()->indexOf(n));
    QTRY_VERIFY(idle());
  }
  // Returns -1 when the caption is not listed, and the model index built from -1 is invalid.
  int listRowOf(const QString& caption) { return listNames().indexOf(caption); }
  // Goes through the selection model only, so no clicked signal fires. An empty list leaves
  // nothing selected.
  void selectListRows(const QStringList& captions) {
    list()->clearSelection();
    for (const QString& c : captions)
      list()->selectionModel()->select(w_->fileListModel()->index(listRowOf(c), 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  void clickListRow(const QString& caption) {
    const QModelIndex i = w_->fileListModel()->index(listRowOf(caption), 0);
    QVERIFY(i.isValid());
    // Clicks the centre of the row's visual rectangle, so the row has to be visible inside the
    // viewport.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualRect(i).center());
  }

 private slots:
  void initTestCase() {
    // Created once; the populate request below gives each test the same account contents.
    svc_ = std::make_unique<zd::test::RefService>();
    // Folder 1..10 under the top folder, Folder 11 and 12 inside Folder 1; two files each.
    svc_->admin(std::string("/admin/populate?login=") + kLogin + "&folders=12&files=24");
    // Pointing both web schemes at the recorder means no real browser starts and every opened
    // address can be checked.
    QDesktopServices::setUrlHandler("http", &urls_, "open");
    QDesktopServices::setUrlHandler("https", &urls_, "open");
  }
  void cleanupTestCase() {
    QDesktopServices::unsetUrlHandler("http");
    QDesktopServices::unsetUrlHandler("https");
    svc_.reset();
  }

  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    ctx_ = zd::test::NewAppContext(dir_->path().toStdString(), svc_->url());
    // A remembered sign-in, as "zoroduzo-cli login --remember" leaves it.
    zd::test::RememberSignIn(zd::MakeAppPaths(ctx_->appDataFolder), kLogin,
                             zd::passwordToMD5("demo"));
    urls_.urls.clear();
    // The sign-in is stored before the window is built, so it is already on disk when FormShow
    // runs.
    w_ = std::make_unique<TfMain>(*ctx_, QStringList{});
    QVERIFY(w_->FormShow());
    w_->show();
    QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    // The first account load goes through the reference service, hence the long 20-second timeout.
    QTRY_VERIFY_WITH_TIMEOUT(w_->accountLoaded() && idle(), 20000);
    // Cleared only after the first load has finished, so the actions in the tests happen after
    // start-up.
    ctx_->StartingUp = false;
  }
  // The window is destroyed first and its detached workers are waited for before the context and
  // folder go. Workers can outlive the window, as the last test shows.
  void cleanup() {
    w_.reset();
    QVERIFY(zd::ui::Coordinator::WaitForDetachedWorkers(10000));
    ctx_.reset();
    dir_.reset();
  }

  // Right after init: the root is open, its ten folders are listed, and history holds only the
  // root row 1 at position 0.
  void loadOpensTheRootAndRecordsIt() {
    QCOMPARE(path(), QStringLiteral("My Drennix/"));
    QCOMPARE(w_->findChild<QLabel*>("lSizeLimit")->text(),
             QStringLiteral("Please note: Size limit 2048 MB per file"));
    QVERIFY(w_->findChild<QLabel*>("lFreeSpace")->text().endsWith(" MB"));
    QVERIFY(tree()->isExpanded(tree()->currentIndex()));
    QCOMPARE(listNames().size(), 10);
    QVERIFY(listNames().contains("Folder 10"));
    QCOMPARE(nav().HistoryNodes, std::vector<int32_t>{1});
    QCOMPARE(nav().HistoryPos, 0);
  }

  // ButtonEnabled: what is enabled in each situation of the window.
  void buttonEnabledTable_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QStringList>("enabled");
    QTest::addColumn<QStringList>("disabled");
    const QStringList always{"tbExit", "Exit1", "Exit2", "Restore1"};
    // Each row gives the situation key that the test sets up, the actions that must be enabled and
    // the ones that must be disabled. Actions in neither list go unchecked.
    QTest::newRow("idle at the root")
        << "root" << (always + QStringList{"tbRefresh", "tbSelectFiles", "SelectFiles1", "Name1"})
        << QStringList{"tbBack", "tbForward", "tbUp", "tbUpload", "Upload1", "tbClearAll"};
    // Opening Folder 1 and then Folder 11 leaves three history entries with the position at the
    // last one.
    QTest::newRow("in a subfolder after two openings")
        << "sub" << (always + QStringList{"tbBack", "tbUp", "tbRefresh"})
        << QStringList{"tbForward"};
    // Two Backs from Folder 11 return to the root at position 0, so only Forward leads anywhere.
    QTest::newRow("after Back")
        << "back" << (always + QStringList{"tbForward"}) << QStringList{"tbBack", "tbUp"};
    // While busy, only the always-on actions stay enabled.
    QTest::newRow("busy") << "busy" << always
                          << QStringList{"tbBack", "tbRefresh", "tbSelectFiles", "Name1",
                                         "OpenDownloadPage1"};
    // Even when the upload commands are marked ready, they stay off while the upload list has no
    // rows.
    QTest::newRow("upload ready, empty list")
        << "upload-empty" << (always + QStringList{"tbRefresh"})
        << QStringList{"tbUpload", "Upload1", "tbClearAll"};
    QTest::newRow("upload ready, rows in the list")
        << "upload-rows" << (always + QStringList{"tbUpload", "Upload1", "tbClearAll"})
        << QStringList{};
    QTest::newRow("upload ready, rows, busy")
        << "upload-rows-busy" << always << QStringList{"tbUpload", "Upload1", "tbClearAll"};
  }
  void buttonEnabledTable() {
    QFETCH(QString, situation);
    QFETCH(QStringList, enabled);
    QFETCH(QStringList, disabled);
    std::unique_ptr<TfMain::BusyGuard> busy;
    // Both navigating situations first open two folders; "back" then steps back twice so that it
    // ends at the root.
    if (situation == "sub" || situation == "back") {
      clickFolder("Folder 1");
      clickFolder("Folder 11");
      if (situation == "back") {
        act("tbBack")->trigger();
        QTRY_VERIFY(idle());
        act("tbBack")->trigger();
        QTRY_VERIFY(idle());
      }
    }
    if (situation.startsWith("upload")) {
      // Marks the three upload commands as ready. The row-count hook then decides whether they are
      // enabled, and ButtonEnabled(true) applies the new state.
      for (const char* n : {"tbUpload", "Upload1", "tbClearAll"}) w_->setCommandReady(n);
      const int rows = situation.contains("rows") ? 3 : 0;
      w_->uploadRowCount = [rows] { return rows; };
      w_->ButtonEnabled(true);
    }
    // The guard is made after all navigation, so it is the only thing that makes the window busy.
    // It is released when the unique_ptr leaves scope at the end of the test.
    if (situation.endsWith("busy")) busy = std::make_unique<TfMain::BusyGuard>(*w_);
    for (const QString& n : enabled) QVERIFY2(act(qPrintable(n))->isEnabled(), qPrintable(n));
    for (const QString& n : disabled) QVERIFY2(!act(qPrintable(n))->isEnabled(), qPrintable(n));
    // A null unique_ptr converts to false, so the tree, the list and drag-and-drop must be enabled
    // exactly when no guard is held.
    QCOMPARE(tree()->isEnabled(), !busy);
    QCOMPARE(list()->isEnabled(), !busy);
    QCOMPARE(w_->acceptDrops(), !busy);
  }

  void historyOfOpenedFolders() {
    clickFolder("Folder 2");  // A
    clickFolder("Folder 3");  // B
    const int32_t a = rowOf("Folder 2"), b = rowOf("Folder 3"), root = 1;
    // For example, with root 1 and rows a and b, two openings give {1, a, b} with the position at
    // index 2.
    QCOMPARE(nav().HistoryNodes, (std::vector<int32_t>{root, a, b}));
    QCOMPARE(nav().HistoryPos, 2);
    QVERIFY(act("tbBack")->isEnabled());
    QVERIFY(!act("tbForward")->isEnabled());
    // Back only moves the position within history; the entries stay the same.
    act("tbBack")->trigger();
    QTRY_VERIFY(idle());
    QCOMPARE(path(), QStringLiteral("My Drennix/Folder 2/"));
    QVERIFY(act("tbForward")->isEnabled());
    act("tbForward")->trigger();
    QTRY_VERIFY(idle());
    QCOMPARE(path(), QStringLiteral("My Drennix/Folder 3/"));
    QVERIFY(!act("tbForward")->isEnabled());
    // Back, then another folder: the entries ahead are dropped.
    act("tbBack")->trigger();
    QTRY_VERIFY(idle());
    clickFolder("Folder 4");
    // Opening Folder 4 at position 1 drops b and appends Folder 4, so the list becomes {1, a,
    // Folder 4's row}.
    QCOMPARE(nav().HistoryNodes, (std::vector<int32_t>{root, a, rowOf("Folder 4")}));
    QVERIFY(!act("tbForward")->isEnabled());
    QCOMPARE(account().CurrentRow, rowOf("Folder 4"));
  }

  void backAfterATreeRebuildOpensTheFolderTheUserSaw() {
    clickFolder("Folder 5");
    clickFolder("Folder 6");
    // A folder made elsewhere that sorts first moves every node down by one place.
    auto proxy = ctx_->ServiceProxy.get();
    // FolderRowInfo is indexed by tree row, and row 1 is the root, so this is the root folder's
    // id.
    const int64_t top = account().FolderRowInfo[1].folderId;
    // Created through the proxy directly, so the window does not know about the new folder until
    // the refresh below.
    proxy->createNewFolder(kLogin, zd::passwordToMD5("demo"), top, "AAA first");
    // Up from Folder 6 leads to the root, where Refresh reloads the whole tree.
    act("tbUp")->trigger();
    QTRY_VERIFY(idle());
    act("tbRefresh")->trigger();  // reloads the root: the tree is rebuilt
    QTRY_VERIFY(idle());
    // The new folder now appears in the tree, which shifts the other nodes' rows. The Backs below
    // must still reach Folder 6 and then Folder 5.
    QVERIFY(rowOf("AAA first") > 0);
    QCOMPARE(path(), QStringLiteral("My Drennix/"));
    act("tbBack")->trigger();
    QTRY_VERIFY(idle());
    QCOMPARE(path(), QStringLiteral("My Drennix/Folder 6/"));
    act("tbBack")->trigger();
    QTRY_VERIFY(idle());
    QCOMPARE(path(), QStringLiteral("My Drennix/Folder 5/"));
  }

  void openingEntriesAndKeys() {
    // Double click on a folder entry opens it; Backspace goes up and keeps the list focused.
    const QModelIndex folder = w_->fileListModel()->index(listRowOf("Folder 1"), 0);
    // The single click selects the entry first, and the double click on the same point then opens
    // it.
    const QPoint at = list()->visualRect(folder).center();
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, at);
    QTRY_VERIFY(idle());
    QCOMPARE(path(), QStringLiteral("My Drennix/Folder 1/"));
    list()->setFocus();
    QTest::keyPress(list(), Qt::Key_Backspace);
    QTRY_VERIFY(idle());
    QCOMPARE(path(), QStringLiteral("My Drennix/"));
    // Keys act on press: a release alone (the Enter that closed a box) does nothing.
    selectListRows({"Folder 2"});
    // Only a release arrives, and the path must stay unchanged without waiting on any worker.
    QTest::keyRelease(list(), Qt::Key_Return);
    QCOMPARE(path(), QStringLiteral("My Drennix/"));
    QTest::keyPress(list(), Qt::Key_Return);
    QTRY_VERIFY(idle());
    QCOMPARE(path(), QStringLiteral("My Drennix/Folder 2/"));
    // Auto-repeat is ignored.
    selectListRows({});
    // A real Backspace press from Folder 2 goes up one level. The hand-made event that follows has
    // its auto-repeat flag set and must not move further.
    QTest::keyPress(list(), Qt::Key_Backspace, Qt::NoModifier, -1);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(list(), &repeat);
    QTRY_VERIFY(idle());
    QCOMPARE(path(), QStringLiteral("My Drennix/"));
  }

  void linkArea_data() {
    QTest::addColumn<QStringList>("select");
    QTest::addColumn<bool>("shown");
    QTest::newRow("one file") << QStringList{"file1.txt"} << true;
    QTest::newRow("three files") << QStringList{"file1.txt", "file13.txt", "Folder 11"} << false;
    QTest::newRow("one folder") << QStringList{"Folder 11"} << false;
  }
  void linkArea() {
    QFETCH(QStringList, select);
    QFETCH(bool, shown);
    clickFolder("Folder 1");
    // A single entry is clicked with the mouse. Several entries are set through the selection
    // model, which emits no clicked signal, so the signal is emitted by hand for the first of
    // them.
    if (select.size() == 1) {
      clickListRow(select.first());
    } else {
      selectListRows(select);
      emit list()->clicked(w_->fileListModel()->index(listRowOf(select.first()), 0));
    }
    auto* box = w_->findChild<QLineEdit*>("eFileDownloadLink");
    QCOMPARE(box->isVisible(), shown);
    QCOMPARE(w_->findChild<QLabel*>("lFileDownloadLink")->isVisible(), shown);
    QCOMPARE(w_->findChild<QToolButton*>("sbGo")->isVisible(), shown);
    if (!shown) return;
    // The expected link comes from the account data of the current folder row, looked up by the
    // file's name.
    const int32_t row = account().CurrentRow;
    const auto& items = account().FolderRows[size_t(row)];
    const auto it = std::find_if(items.begin(), items.end(),
                                 [](const zd::MyAccountItem& i) { return i.name == "file1.txt"; });
    QCOMPARE(box->text(), QString::fromStdString(it->downloadLink));
    // Clicking into the link box selects its whole text.
    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(box->selectedText(), box->text());
    // The Go button opens the box's address through QDesktopServices, so the recorder must hold
    // exactly that one URL.
    w_->findChild<QToolButton*>("sbGo")->click();
    QCOMPARE(urls_.urls.size(), 1);
    QCOMPARE(urls_.urls.first().toString(), box->text());
    // A folder change hides the link again.
    clickFolder("Folder 12");
    // Folder 12 was opened through clickFolder, so its load has already finished by this check.
    QVERIFY(!box->isVisible());
  }

  void enterOnAKeyboardSelectedFileOpensItsOwnLink() {
    clickFolder("Folder 1");
    clickListRow("file1.txt");  // the box now holds file2's link
    // The keyboard selection now differs from the clicked row. Enter must follow the selection,
    // not the box.
    selectListRows({"file13.txt"});
    list()->setFocus();
    QTest::keyPress(list(), Qt::Key_Return);
    QCOMPARE(urls_.urls.size(), 1);
    // The opened address has to end with the id that the list model reports for file13.txt.
    QVERIFY2(urls_.urls.first().toString().endsWith(
                 QString("id=%1").arg(list()->model()
                                          ->index(listRowOf("file13.txt"), 0)
                                          .data(zd::ui::FileListModel::IdRole)
                                          .toLongLong())),
             qPrintable(urls_.urls.first().toString()));
  }

  void aLinkThatIsNoWebAddressIsRefused() {
    clickFolder("Folder 1");
    // Every item in the open folder gets a link that is not a web address, whichever entry is
    // selected.
    for (auto& item : account().FolderRows[size_t(account().CurrentRow)])
      item.downloadLink = "file:///etc/passwd";
    selectListRows({"file1.txt"});
    BoxAnswer box;
    // The answer is queued before Enter, so the message box that Enter opens is dismissed with Ok
    // without blocking the test.
    AnswerNextBox(QMessageBox::Ok, &box);
    list()->setFocus();
    QTest::keyPress(list(), Qt::Key_Return);
    QTRY_COMPARE(box.seen, 1);
    QCOMPARE(box.title, QStringLiteral("System error"));
    QCOMPARE(box.text, QStringLiteral("Error while opening browser"));
    // Once refused, the link never reaches the browser handler.
    QVERIFY(urls_.urls.isEmpty());
  }

  void sortingByHeaderAndMenu() {
    clickFolder("Folder 1");
    QHeaderView* h = list()->header();
    // The point lies five pixels inside header section 1, the Size column.
    const QPoint sizeHeader(h->sectionViewportPosition(1) + 5, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, sizeHeader);
    // The account counts sort columns one higher than the view's section, so section 1 is stored
    // as column 2.
    QCOMPARE(account().SortColumn, 2);
    QVERIFY(account().SortAscending);
    QCOMPARE(h->sortIndicatorSection(), 1);
    // A second click on the same section reverses the order but keeps the column.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, sizeHeader);
    QVERIFY(!account().SortAscending);
    // The menu sorts now but leaves the column of later refills alone.
    act("Type1")->trigger();
    QVERIFY(act("Type1")->isChecked());
    QCOMPARE(h->sortIndicatorSection(), 2);
    QCOMPARE(account().SortColumn, 2);
    // A double click on a divider resizes nothing.
    const int width = h->sectionSize(2);
    // One pixel left of where section 3 starts, which is the right edge of section 2.
    const QPoint divider(h->sectionViewportPosition(3) - 1, h->height() / 2);
    QTest::mouseDClick(h->viewport(), Qt::LeftButton, {}, divider);
    QCOMPARE(h->sectionSize(2), width);
  }

  void iconColumnsUseTheViewsGeometry() {
    clickFolder("Folder 1");
    // Only the window's side: the folder-operations feature's dialogs stay out of this test.
    disconnect(w_.get(), &TfMain::fileListRenameClicked, nullptr, nullptr);
    // Every receiver of the two signals is removed, so the clicks below only emit them. The spies
    // are attached afterwards.
    disconnect(w_.get(), &TfMain::fileListDeleteClicked, nullptr, nullptr);
    QSignalSpy rename(w_.get(), &TfMain::fileListRenameClicked);
    QSignalSpy del(w_.get(), &TfMain::fileListDeleteClicked);
    const int row = listRowOf("file1.txt");
    auto cell = [&](int col) {
      return list()->visualRect(w_->fileListModel()->index(row, col)).center();
    };
    // Column 4 is the rename icon, column 5 the delete icon, and column 0 a plain cell that must
    // emit neither signal.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, cell(4));
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, cell(5));
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, cell(0));
    QCOMPARE(rename.count(), 1);
    QCOMPARE(del.count(), 1);
    // The delete signal carries the list row of the clicked entry.
    QCOMPARE(del.at(0).at(0).toInt(), row);
    // While the upload list is in upload mode the delete column does nothing.
    w_->listInUploadMode = [] { return true; };
    // With the upload-mode hook returning true, the same delete cell click must add no emission.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, cell(5));
    QCOMPARE(del.count(), 1);
  }

  void unfinishedUploadQuestionBeforeAFolderChange_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("No keeps the folder") << false;
    QTest::newRow("Yes gives the upload up") << true;
  }
  void unfinishedUploadQuestionBeforeAFolderChange() {
    QFETCH(bool, yes);
    // The hooks report an unfinished upload until cancelResume is called. That call counts itself
    // and clears the flag.
    bool unfinished = true;
    int cancelled = 0;
    w_->coordinator().uploadUnfinished = [&] { return unfinished; };
    w_->coordinator().cancelResume = [&] {
      ++cancelled;
      unfinished = false;
    };
    const QStringList before = listNames();
    BoxAnswer box;
    // The answer is queued before the folder change, because the question appears as soon as the
    // selection changes.
    AnswerNextBox(yes ? QMessageBox::Yes : QMessageBox::No, &box);
    tree()->setCurrentIndex(w_->folderTreeModel()->indexOf(
        account().Tree.FindFirstNodeWithRow(rowOf("Folder 7"))));
    QTRY_VERIFY(idle());
    QCOMPARE(box.seen, 1);
    QCOMPARE(box.title, QStringLiteral("Resume uploading"));
    QCOMPARE(cancelled, yes ? 1 : 0);
    // With No, the window stays at the root with the same list. With Yes, the resume is cancelled
    // once and Folder 7 opens.
    QCOMPARE(path(), yes ? QStringLiteral("My Drennix/Folder 7/") : QStringLiteral("My Drennix/"));
    if (!yes) QCOMPARE(listNames(), before);
    // The hooks capture locals of this function by reference, so they are cleared before those
    // locals go out of scope.
    w_->coordinator().uploadUnfinished = {};
    w_->coordinator().cancelResume = {};
  }

  void closingWhileAFolderLoadsNeitherHangsNorCrashes() {
    // The next getItems request is delayed by 1500 ms, so the folder load is still running when
    // the window is destroyed.
    svc_->admin("/admin/fail?op=getItems&n=1&kind=delay&ms=1500");
    tree()->setCurrentIndex(w_->folderTreeModel()->indexOf(
        account().Tree.FindFirstNodeWithRow(rowOf("Folder 8"))));
    // Right after the selection the window is busy and the list shows only the placeholder row.
    QVERIFY(w_->busyCount() > 0);
    QVERIFY(!list()->isEnabled());
    QCOMPARE(listNames(), QStringList{"Refreshing the directory. Please wait..."});
    QElapsedTimer t;
    t.start();
    w_.reset();
    // The time limit is shorter than the 1500 ms delay, which proves that destroying the window
    // did not wait for the worker.
    QVERIFY(t.elapsed() < 1000);  // nothing waited for the worker
    // The detached worker still finishes on its own and has to be gone within ten seconds.
    QVERIFY(zd::ui::Coordinator::WaitForDetachedWorkers(10000));
    // The fault settings are cleared so that the later tests see a normal service.
    svc_->admin("/admin/reset-faults");
  }
};

QTEST_MAIN(TestMainWindowBrowse)
#include "test_main_window_browse.moc"
