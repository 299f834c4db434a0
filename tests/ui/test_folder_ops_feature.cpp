// Qt Test: the folder and file operations in the main window against the reference service:
// the commands, the delete question, the clipboard, moves by drag and drop, and the busy count
// that holds the commands for a whole operation.
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include "main_window_rig.h"
#include "service/md5.h"
#include "support/refservice_fixture.h"
#include "ui/coordinator.h"
#include "ui/main_window.h"
#include "ui/models/file_list_model.h"
#include "ui/models/folder_tree_model.h"
#include "ui/ops/folder_ops_feature.h"
#include "ui/ops/item_drag.h"

using zd::test::AnswerNextBox;
using zd::test::BoxAnswer;
using zd::ui::FolderOpsFeature;
using zd::ui::ItemDragDrop;
using zd::ui::TfMain;

class TestFolderOpsFeature : public QObject {
  Q_OBJECT
  QTemporaryDir dir_;
  // Each test gets a new reference service, app context and main window from init, and cleanup
  // releases them. The window is built from *ctx_, so it is released before the context, and the
  // context before the service.
  std::unique_ptr<zd::test::RefService> rs_;
  std::unique_ptr<zd::ui::AppContext> ctx_;
  std::unique_ptr<TfMain> w_;

  // Each of these lookups finds a child by its object name and returns null if there is none. Init
  // checks feature() once, so the tests can call it without a check.
  FolderOpsFeature* feature() { return w_->findChild<FolderOpsFeature*>("folderOpsFeature"); }
  QTreeView* list() { return w_->findChild<QTreeView*>("lwItems"); }
  QTreeView* tree() { return w_->findChild<QTreeView*>("tvFolders"); }
  QAction* action(const char* name) { return w_->findChild<QAction*>(name); }
  // Asks the reference service's admin interface for the item at `path`, with the path
  // percent-encoded except for its slashes. It drops the answer's first three characters and reads
  // the rest as the id. Any exception, including std::stoll's on a non-number, gives 0, and the
  // tests read 0 as "no such item".
  qint64 Id(const QString& path) {
    try {
      const std::string a = rs_->admin("/admin/item?login=demo@example.com&path=" +
                                       QUrl::toPercentEncoding(path, "/").toStdString());
      return std::stoll(a.substr(3));
    } catch (const std::exception&) {
      return 0;
    }
  }
  // The captions are sorted, so callers compare contents without depending on the model's row
  // order, as in the one-element comparison after the cut and paste.
  QStringList Captions() {
    QStringList out;
    for (int r = 0; r < w_->fileListModel()->rowCount(); ++r)
      out << QString::fromStdString(w_->fileListModel()->entryAt(r)->caption);
    out.sort();
    return out;
  }
  // Returns the first row whose caption matches exactly, or -1 when no row matches.
  int RowOf(const QString& caption) {
    for (int r = 0; r < w_->fileListModel()->rowCount(); ++r)
      if (QString::fromStdString(w_->fileListModel()->entryAt(r)->caption) == caption) return r;
    return -1;
  }
  // Clears first, so only the given rows stay selected. The Rows flag selects whole rows, not only
  // the column-0 cell.
  void SelectRows(const QList<int>& rows) {
    list()->setFocus();
    list()->selectionModel()->clearSelection();
    for (int r : rows)
      list()->selectionModel()->select(w_->fileListModel()->index(r, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  // Operations raise the window's busy count while they hold the commands. Zero means nothing is
  // running.
  bool Idle() { return w_->busyCount() == 0; }
  // Maps the folder id to its row in the account's folder list and opens it. Both waits are QTRY
  // because the load finishes in the background: first the busy count must drop, then the current
  // folder id must match.
  void OpenFolder(qint64 folderId) {
    w_->openRow(w_->coordinator().account().RowOfFolder(folderId));
    QTRY_VERIFY(Idle());
    QTRY_COMPARE(w_->coordinator().limits().CurrentFolderId.load(), folderId);
  }

 private slots:
  // The service is populated with two folders and no files; the tests know them as "Folder 1" and
  // "Folder 2". showLoginWindow is replaced so that FormShow marks the session signed in with the
  // demo credentials and returns true without showing a login dialog. The waits for the loaded
  // account and for idle keep every test from starting while the first load is still running.
  void init() {
    rs_ = std::make_unique<zd::test::RefService>();
    rs_->admin("/admin/populate?login=demo@example.com&folders=2&files=0");
    ctx_ = zd::test::NewAppContext(dir_.path().toStdString(), rs_->url());
    w_ = std::make_unique<TfMain>(*ctx_, QStringList{});
    w_->showLoginWindow = [](TfMain& w) {
      w.context().session.setCredentials("demo@example.com", zd::passwordToMD5("demo"));
      w.context().session.SignedIn = true;
      return true;
    };
    QVERIFY(w_->FormShow());
    w_->show();
    QTRY_VERIFY(w_->accountLoaded());
    QTRY_VERIFY(Idle());
    QVERIFY(feature());
  }
  void cleanup() {
    w_.reset();
    ctx_.reset();
    rs_.reset();
  }

  // All eleven toolbar and menu commands must be enabled as soon as the first load has finished
  // and nothing is running.
  void commandsAreReadyOnceTheAccountIsLoaded() {
    for (const char* n : {"tbNewFolder", "Newfolder1", "Rename1", "tbDelete", "Delete1", "tbCopy",
                          "Copy1", "tbCut", "Cut1", "tbPaste", "Paste1"}) {
      QVERIFY2(action(n)->isEnabled(), n);
    }
  }

  // execDialog stands in for the modal run: it fills the name box with a non-ASCII name and clicks
  // OK. The wait for the dialog to close sits in an inner void lambda because a failing
  // QTRY_VERIFY expands to a bare `return;`, which cannot compile inside this lambda that returns
  // int.
  void createFolderThroughTheDialog() {
    // The spy is attached before the command runs, so it records every enable and disable that the
    // operation causes.
    QSignalSpy enabled(w_.get(), &TfMain::commandsEnabledChanged);
    feature()->execDialog = [this](QDialog& d) {
      d.show();
      d.findChild<QLineEdit*>("eFolderName")->setText(QString::fromUtf8("Neuer Ördner"));
      QTest::mouseClick(d.findChild<QPushButton*>("bOk"), Qt::LeftButton);
      [&] { QTRY_VERIFY(!d.isVisible()); }();
      return d.result();
    };
    action("tbNewFolder")->trigger();
    QTRY_VERIFY(Idle());
    // The folder is checked on the service first and then in the list, so both the server call and
    // the list refresh are covered.
    QVERIFY(Id(QString::fromUtf8("/Neuer Ördner")) != 0);
    QVERIFY(Captions().contains(QString::fromUtf8("Neuer Ördner")));
    // Enabled once, at the very end.
    QVERIFY(!enabled.isEmpty());
    QCOMPARE(enabled.last().at(0).toBool(), true);
    // Counts only the `true` emissions. Exactly one means the commands were not re-enabled
    // part-way through the operation, however many steps it took.
    int enables = 0;
    for (const auto& args : enabled) enables += args.at(0).toBool() ? 1 : 0;
    QCOMPARE(enables, 1);
  }

  // The lowercase "folder 1" differs from the existing "Folder 1" only in case, and the test
  // expects the clash to be reported. After the error the dialog must stay open with its name box
  // still editable. Then the test rejects it itself.
  void createDuplicateStaysInTheDialog() {
    BoxAnswer box;
    bool stillOpen = false;
    feature()->execDialog = [&](QDialog& d) {
      d.show();
      d.findChild<QLineEdit*>("eFolderName")->setText("folder 1");
      // The answer is armed before the click, because the error box is modal and would otherwise
      // block the click inside the dialog.
      AnswerNextBox(QMessageBox::Ok, &box);
      QTest::mouseClick(d.findChild<QPushButton*>("bOk"), Qt::LeftButton);
      [&] { QTRY_VERIFY(box.seen); }();
      stillOpen = d.isVisible() && d.findChild<QLineEdit*>("eFolderName")->isEnabled();
      d.reject();
      return d.result();
    };
    feature()->newFolder();
    QCOMPARE(box.title, QStringLiteral("Folder creation error"));
    QVERIFY(stillOpen);
    // No QTRY here: once the dialog has been rejected, nothing may be left running.
    QVERIFY(Idle());
  }

  // Yes must delete both selected folders. No must leave both on the service and in the list.
  void deleteAsksAndDeletesTheSelectedRows_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("yes") << int(QMessageBox::Yes) << true;
    QTest::newRow("no") << int(QMessageBox::No) << false;
  }
  // box.seen is checked without waiting, so the question must be asked synchronously inside
  // trigger(). Only after that does the test wait for the operation to finish.
  void deleteAsksAndDeletesTheSelectedRows() {
    QFETCH(int, answer);
    QFETCH(bool, deleted);
    SelectRows({RowOf("Folder 1"), RowOf("Folder 2")});
    BoxAnswer box;
    AnswerNextBox(QMessageBox::StandardButton(answer), &box);
    action("tbDelete")->trigger();
    QVERIFY(box.seen);
    QCOMPARE(box.title, QStringLiteral("Moving to the Recycle Bin"));
    QCOMPARE(box.text,
             QStringLiteral("Are you sure you want to move selected files/folders to the Recycle "
                            "Bin?"));
    QTRY_VERIFY(Idle());
    QCOMPARE(Id("/Folder 1") == 0, deleted);
    QCOMPARE(Id("/Folder 2") == 0, deleted);
    QCOMPARE(Captions().contains("Folder 1"), !deleted);
  }

  void copyPasteAndCutPaste() {
    // Both ids are taken before anything moves, because later lookups by path change meaning once
    // the folders have been copied or moved.
    const qint64 f1 = Id("/Folder 1"), f2 = Id("/Folder 2");
    // Copy Folder 2 from the list, paste it into Folder 1 twice: the second is refused.
    SelectRows({RowOf("Folder 2")});
    action("tbCopy")->trigger();
    // ClipboardCopy distinguishes a copy from a cut; the cut half of the test checks CutPending
    // instead.
    QVERIFY(feature()->clipboard().ClipboardCopy());
    OpenFolder(f1);
    action("tbPaste")->trigger();
    QTRY_VERIFY(Idle());
    QVERIFY(Id("/Folder 1/Folder 2") != 0);
    QTRY_VERIFY(Captions().contains("Folder 2"));
    BoxAnswer refused;
    AnswerNextBox(QMessageBox::Ok, &refused);
    // The second paste of the same item into Folder 1 is refused with a box. The box is answered
    // Ok, and the clipboard keeps its contents.
    action("tbPaste")->trigger();
    QTRY_VERIFY(refused.seen);
    QTRY_VERIFY(Idle());
    QCOMPARE(refused.title, QStringLiteral("Cannot paste file or folder"));
    QCOMPARE(refused.text, QStringLiteral("'Folder 2' already exists in the target folder."));
    QVERIFY(feature()->clipboard().CanPaste());  // the copy stays

    // Cut the copy in Folder 1 and paste it into Folder 2: both folders are reloaded, the
    // clipboard empties.
    SelectRows({RowOf("Folder 2")});
    action("Cut1")->trigger();
    QVERIFY(feature()->clipboard().CutPending());
    // Opening Folder 2 while the cut is pending must leave Paste1 enabled.
    OpenFolder(f2);
    QVERIFY(action("Paste1")->isEnabled());
    // The spy is created only now, so it sees only what the cut paste does to the commands.
    QSignalSpy enabled(w_.get(), &TfMain::commandsEnabledChanged);
    action("Paste1")->trigger();
    QTRY_VERIFY(Idle());
    // Two background reloads, a re-selection and the refresh: the commands came back once.
    int enables = 0;
    for (const auto& args : enabled) enables += args.at(0).toBool() ? 1 : 0;
    QCOMPARE(enables, 1);
    QCOMPARE(enabled.last().at(0).toBool(), true);
    QVERIFY(Id("/Folder 2/Folder 2") != 0);
    // After the move the copy no longer exists in Folder 1, and Folder 2's list holds only the
    // moved folder.
    QCOMPARE(Id("/Folder 1/Folder 2"), 0);
    QVERIFY(!feature()->clipboard().CanPaste());
    QCOMPARE(Captions(), QStringList{"Folder 2"});
  }

  // aboutToShow is emitted by hand to run the popup's update of Paste1 without opening a menu.
  // With an empty clipboard Paste1 is disabled; after Copy1 it is enabled.
  void pasteInThePopupFollowsTheClipboard() {
    auto* popup = w_->findChild<QMenu*>("pmItems");
    emit popup->aboutToShow();
    QVERIFY(!action("Paste1")->isEnabled());
    SelectRows({RowOf("Folder 1")});
    action("Copy1")->trigger();
    emit popup->aboutToShow();
    QVERIFY(action("Paste1")->isEnabled());
  }

  // A file is added at the top level, and the list is refreshed so that it holds two folders and
  // "file1.txt". dropTarget gives a folder id only for a folder row when the source name is
  // "list". It gives nothing for a file row, for the name "tree" on the same point, and for a
  // point near the viewport's bottom edge below every row.
  void dropTargets() {
    auto* drag = w_->findChild<ItemDragDrop*>("itemDragDrop");
    QVERIFY(drag);
    rs_->admin("/admin/populate?login=demo@example.com&files=1");
    action("tbRefresh")->trigger();
    QTRY_VERIFY(Idle());
    QTRY_VERIFY(Captions().contains("file1.txt"));
    const QRect folderRect = list()->visualRect(w_->fileListModel()->index(RowOf("Folder 1"), 0));
    const QRect fileRect = list()->visualRect(w_->fileListModel()->index(RowOf("file1.txt"), 0));
    QCOMPARE(drag->dropTarget(list(), folderRect.center(), "list"),
             std::optional<qint64>(Id("/Folder 1")));
    QCOMPARE(drag->dropTarget(list(), fileRect.center(), "list"), std::optional<qint64>());
    QCOMPARE(drag->dropTarget(list(), folderRect.center(), "tree"), std::optional<qint64>());
    QCOMPARE(drag->dropTarget(list(), QPoint(5, list()->viewport()->height() - 2), "list"),
             std::optional<qint64>());
    // A drop of the list's selection on a folder row moves it there.
    SelectRows({RowOf("file1.txt")});
    // dragData builds the MIME data from the list's selection. No QDrag takes ownership here, so
    // the unique_ptr frees it. The enter and drop events are sent straight to the viewport, with
    // no real drag loop.
    std::unique_ptr<QMimeData> data(drag->dragData(list()));
    QVERIFY(data);
    QSignalSpy moves(w_.get(), &TfMain::moveRequested);
    QDragEnterEvent enter(folderRect.center(), Qt::MoveAction, data.get(), Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(list()->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(folderRect.center()), Qt::MoveAction, data.get(), Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(list()->viewport(), &drop);
    // The drop must ask for exactly one move. The wait afterwards lets it reach the service and
    // reload the list.
    QCOMPARE(moves.count(), 1);
    QTRY_VERIFY(Idle());
    QVERIFY(Id("/Folder 1/file1.txt") != 0);
    QVERIFY(!Captions().contains("file1.txt"));
    // Files from a file manager are not this drag's business.
    QMimeData urls;
    urls.setUrls({QUrl::fromLocalFile("/tmp/x")});
    QDragEnterEvent external(folderRect.center(), Qt::CopyAction, &urls, Qt::LeftButton,
                             Qt::NoModifier);
    QSignalSpy dropped(w_.get(), &TfMain::localPathsDropped);
    QApplication::sendEvent(list()->viewport(), &external);
    QDropEvent externalDrop(QPointF(folderRect.center()), Qt::CopyAction, &urls, Qt::LeftButton,
                            Qt::NoModifier);
    QApplication::sendEvent(list()->viewport(), &externalDrop);
    QCOMPARE(moves.count(), 1);
    QCOMPARE(dropped.count(), 1);             // the window takes them for the upload list
    QVERIFY(feature()->clipboard().empty());  // never into the item clipboard
  }

  // The three requests are: a move of the top folder, a move of a folder onto itself, and a move
  // with an empty item list. Each must be dropped before any service call, so the count of
  // "pasteFilesDirs" in the counters text stays the same. Idle is checked at once, with no wait.
  void dragOfTheTopFolderOrOntoItselfCallsNothing() {
    const qint64 top = Id("/"), f1 = Id("/Folder 1");
    const std::string before = rs_->admin("/admin/counters");
    emit w_->moveRequested({}, {top}, f1);
    emit w_->moveRequested({}, {f1}, f1);
    emit w_->moveRequested({}, {}, f1);
    QVERIFY(Idle());
    const std::string after = rs_->admin("/admin/counters");
    QCOMPARE(QString::fromStdString(after).count("pasteFilesDirs"),
             QString::fromStdString(before).count("pasteFilesDirs"));
  }

  // The folder being moved is the open one. Afterwards the tree's current node must still be
  // "Folder 2", now under "Folder 1", so the view follows the folder to its new place.
  void moveOfTheOpenFolderByDraggingItsNode() {
    const qint64 f1 = Id("/Folder 1"), f2 = Id("/Folder 2");
    OpenFolder(f2);
    emit w_->moveRequested({}, {f2}, f1);  // as a drop of Folder 2's node onto Folder 1
    QTRY_VERIFY(Idle());
    QVERIFY(Id("/Folder 1/Folder 2") != 0);
    // The open folder is shown again where it is now.
    const zd::TreeNode* node = w_->folderTreeModel()->nodeAt(tree()->currentIndex());
    QVERIFY(node);
    QCOMPARE(QString::fromStdString(node->caption), QStringLiteral("Folder 2"));
    QVERIFY(node->parent && node->parent->caption == "Folder 1");
  }
};

// QTEST_MAIN creates the application and runs each private slot as a test, with init before and
// cleanup after every one.
QTEST_MAIN(TestFolderOpsFeature)
#include "test_folder_ops_feature.moc"
