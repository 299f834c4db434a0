// Qt Test: the upload list model, the "Result" delegate and the list's mouse and keys.
#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

#include <thread>

#include "ui/upload/engine_lock.h"
#include "ui/upload/upload_result_delegate.h"
#include "upload_ui_rig.h"

using zd::EntryState;
using zd::ui::UploadListModel;

namespace {

// An icon whose one colour names the image index it was asked for.
QIcon IndexIcon(int index) {
  // Fills 16 by 16 pixels with a red channel equal to the index and green and blue at 0. The
  // indices used, 46 to 49, fit the red range of 0 to 255.
  QPixmap pm(16, 16);
  pm.fill(QColor(index, 0, 0));
  return QIcon(pm);
}

int IndexOf(const QVariant& decoration) {
  // Reads back the red value of the centre pixel at the same 16 by 16 size, turning a decoration
  // into the index IndexIcon was called with.
  return decoration.value<QIcon>().pixmap(16, 16).toImage().pixelColor(8, 8).red();
}

struct ListRig {
  // rig is declared after dir, clock and ui, so those are already built when the constructor hands
  // them over; declaring rig earlier would pass it unbuilt objects.
  ListRig() : rig(dir.path(), clock, ui) {}
  // Writes size bytes of 'x' and returns the full path. A name may include subfolders, such as
  // "top/x/deep.txt".
  std::string file(const std::string& name, size_t size = 10) {
    zd::test::WriteFile(dir.file(name), std::string(size, 'x'));
    return dir.file(name);
  }
  void add(const std::vector<std::string>& paths) {
    QStringList list;
    for (const auto& p : paths) list << QString::fromStdString(p);
    rig.controller->addPaths(list);
    // The flush pushes pending model changes out at once rather than waiting for the model's flush
    // interval of 100.
    rig.model().flushChanges();
  }
  // The centre of a row's cell in viewport coordinates.
  QPoint cellCentre(int row, int column) {
    return rig.view.visualRect(rig.model().index(row, column)).center();
  }
  void click(const QPoint& pos) {
    QTest::mousePress(rig.view.viewport(), Qt::LeftButton, {}, pos);
    QTest::mouseRelease(rig.view.viewport(), Qt::LeftButton, {}, pos);
  }
  void enterUploadMode() {
    rig.state().ListInUploadMode = true;
    rig.controller->listAdapter().setUploadColumns(true);
  }
  // Column 0 captions include the indentation of nested rows, four spaces per level.
  QStringList captions() {
    QStringList out;
    for (int r = 0; r < rig.model().rowCount(); ++r)
      out << rig.model().index(r, 0).data().toString();
    return out;
  }

  zd::test::TempDir dir;
  zd::test::FakeClock clock;
  zd::test::InlineUiThread ui;
  zd::test::UploadUiRig rig;
};

}  // namespace

class TestUploadList : public QObject {
  Q_OBJECT
 private slots:
  void stateTableThroughTheModel_data() {
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("image");
    const QColor black(0, 0, 0), green(0, 128, 0), red(255, 0, 0);
    // Each row gives a state, its Result text, the text colour and the image index of the mark
    // column. Uploading reads "Queued" like Queued but differs in image, 47 against 46.
    QTest::newRow("idle") << int(EntryState::Idle) << "" << black << 49;
    QTest::newRow("idle, uploaded") << int(EntryState::IdleDone) << "" << black << 48;
    QTest::newRow("queued") << int(EntryState::Queued) << "Queued" << black << 46;
    QTest::newRow("being sent") << int(EntryState::Uploading) << "Queued" << black << 47;
    QTest::newRow("checking") << int(EntryState::CheckingMd5) << "Checking MD5..." << black << 47;
    QTest::newRow("file done") << int(EntryState::FileDone) << "Uploaded successfully" << green
                               << 48;
    QTest::newRow("folder done") << int(EntryState::FolderDone) << "Folder created" << green << 48;
    QTest::newRow("file failed") << int(EntryState::FileFailed) << "Upload failed" << red << 49;
    QTest::newRow("folder failed") << int(EntryState::FolderFailed) << "Creation failed" << red
                                   << 49;
    QTest::newRow("too large") << int(EntryState::TooLarge) << "File size is too large" << red
                               << 49;
  }
  void stateTableThroughTheModel() {
    QFETCH(int, state);
    QFETCH(QString, text);
    QFETCH(QColor, colour);
    QFETCH(int, image);
    ListRig r;
    // With IndexIcon as the provider, the mark decoration can be read back as a plain number.
    r.rig.model().setIconProvider(IndexIcon);
    r.add({r.file("a.txt")});
    r.rig.model().setRowState(0, static_cast<EntryState>(state));
    const auto& m = r.rig.model();
    QCOMPARE(m.index(0, UploadListModel::ColResult).data().toString(), text);
    QCOMPARE(m.index(0, UploadListModel::ColResult).data(Qt::ForegroundRole).value<QColor>(),
             colour);
    QCOMPARE(IndexOf(m.index(0, UploadListModel::ColMark).data(Qt::DecorationRole)), image);
  }

  void modelPassesTheTesterThroughAddsStatesAndRemovals() {
    ListRig r;
    // The tester is attached before any row exists, so it checks every insert, state change,
    // removal and reset that follows.
    QAbstractItemModelTester tester(&r.rig.model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    r.add({r.file("a"), r.file("b"), r.file("c")});
    r.rig.model().setRowState(1, EntryState::FileDone);
    r.rig.model().setAllRowStates({EntryState::Queued, EntryState::Queued, EntryState::Queued});
    r.rig.model().flushChanges();
    // A removal made through the list, not the model, must still reach the model, taking three
    // rows down to two.
    r.rig.controller->list().DeleteItem({1});
    QCOMPARE(r.rig.model().rowCount(), 2);
    r.rig.controller->clearAll();
    QCOMPARE(r.rig.model().rowCount(), 0);
  }

  void stateChangesReachTheViewAsOneCoalescedUpdate() {
    ListRig r;
    std::vector<std::string> files;
    for (int i = 0; i < 50; ++i) files.push_back(r.file("f" + std::to_string(i)));
    r.add(files);
    QSignalSpy changed(&r.rig.model(), &QAbstractItemModel::dataChanged);
    // Thirty rows, 10 to 39, change state, yet no signal goes out before the flush.
    for (int i = 10; i < 40; ++i) r.rig.model().setRowState(i, EntryState::FileDone);
    QCOMPARE(changed.count(), 0);
    QVERIFY(r.rig.model().hasPendingChanges());
    QCOMPARE(r.rig.model().flushIntervalMs(), 100);
    r.rig.model().flushChanges();
    // All pending changes leave as one dataChanged whose range spans rows 10 to 39 and columns
    // ColResult to ColMark.
    QCOMPARE(changed.count(), 1);
    const auto from = changed.at(0).at(0).value<QModelIndex>();
    const auto to = changed.at(0).at(1).value<QModelIndex>();
    QCOMPARE(from.row(), 10);
    QCOMPARE(to.row(), 39);
    QCOMPARE(from.column(), int(UploadListModel::ColResult));
    QCOMPARE(to.column(), int(UploadListModel::ColMark));
    r.rig.model().setRowState(10, EntryState::FileDone);  // no change, nothing to announce
    QVERIFY(!r.rig.model().hasPendingChanges());
  }

  // A worker's burst of row states does not wait for this thread: it is queued, kept as the
  // latest state per row, and reaches the model in one flush as one `dataChanged`.
  void aWorkersBurstOfRowStatesReachesTheModelInOneUpdate() {
    ListRig r;
    QAbstractItemModelTester tester(&r.rig.model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    constexpr int kRows = 10000;
    std::vector<zd::UploadRow> rows(kRows);
    for (int i = 0; i < kRows; ++i) {
      rows[i].Caption = "f" + std::to_string(i);
      rows[i].Index = i;
      rows[i].State = EntryState::Queued;
    }
    auto& list = r.rig.controller->listAdapter();
    list.setRows(rows);  // on this thread: at once
    QCOMPARE(r.rig.model().rowCount(), kRows);
    QSignalSpy changed(&r.rig.model(), &QAbstractItemModel::dataChanged);

    // This thread handles no event while the worker runs: a worker that waited for it would
    // never end.
    std::thread worker([&] {
      for (int i = 0; i < kRows; ++i) list.setRowState(i, EntryState::Uploading);
      // Odd rows fail and even rows succeed, a pattern that the final loop checks row by row.
      for (int i = 0; i < kRows; ++i)
        list.setRowState(i, i % 2 ? EntryState::FileFailed : EntryState::FileDone);
      list.setUploadCaption("Resume");  // a change of another kind keeps its place
      list.setRowState(kRows - 1, EntryState::TooLarge);
    });
    worker.join();
    // Row 0 still reads Queued, because nothing reaches the model until flushViewChanges runs on
    // this thread.
    QCOMPARE(changed.count(), 0);
    QCOMPARE(r.rig.model().index(0, 0).data(UploadListModel::StateRole).toInt(),
             int(EntryState::Queued));
    // More than twenty thousand calls leave at most three pending entries, since each row keeps
    // only its latest state and the caption change sits between the row states.
    QVERIFY(r.rig.controller->portQueue().pending() <= 3);

    r.rig.controller->flushViewChanges();
    QVERIFY(changed.count() >= 1);
    // One or two updates are allowed, since the caption change queued between the bursts may split
    // the row states into two.
    QVERIFY(changed.count() <= 2);
    QCOMPARE(r.rig.controller->portQueue().pending(), size_t{0});
    for (int i = 0; i < kRows; ++i) {
      // The last row was set to TooLarge after the caption, so it alone breaks the odd and even
      // pattern.
      const int want = i == kRows - 1 ? int(EntryState::TooLarge)
                       : i % 2        ? int(EntryState::FileFailed)
                                      : int(EntryState::FileDone);
      QCOMPARE(r.rig.model().index(i, 0).data(UploadListModel::StateRole).toInt(), want);
    }
    QCOMPARE(r.rig.model().flushIntervalMs(), 100);
    QCOMPARE(r.rig.controller->portQueue().flushIntervalMs(), 100);
  }

  // The engine's steps run on the worker that hands them over, under the engine lock; a
  // message box lets go of the lock while it waits for the user, so other steps go on.
  void engineStepsRunOnTheWorkerAndBoxesLetGoOfTheLock() {
    zd::ui::EngineLock lock;
    zd::test::InlineUiThread gui;
    zd::ui::EngineUiThread engineUi(gui, lock);
    std::thread::id ranOn;
    // The step records the id of the thread it ran on, which must match the worker that called
    // runSync.
    std::thread worker([&] { engineUi.runSync([&] { ranOn = std::this_thread::get_id(); }); });
    const std::thread::id workerId = worker.get_id();
    worker.join();
    QVERIFY(ranOn == workerId);

    // A box shown by a step: another worker's step runs while it is open.
    struct BoxThatWaitsForAStep final : zd::Dialogs {
      zd::UiThread* ui = nullptr;
      bool stepRan = false;
      zd::DialogResult show(const std::string&, const std::string&, zd::DialogIcon,
                            zd::DialogButtons) override {
        // The other thread's runSync is joined while this box is open; if the lock stayed held
        // here, that step would wait on it and the join would not return.
        std::thread other([&] { ui->runSync([&] { stepRan = true; }); });
        other.join();
        return zd::DialogResult::Ok;
      }
      void closeByCaption(const std::string&) override {}
    } box;
    box.ui = &engineUi;
    // EngineDialogs wraps the box with the lock. The test expects the lock to be given up during
    // show and held again afterwards.
    zd::ui::EngineDialogs dialogs(box, lock);
    {
      // This thread holds the lock for the whole block, so the nested runSync and the box both
      // start with it held.
      zd::ui::EngineGuard guard(lock);
      engineUi.runSync([&] {  // nested: the same thread takes the lock again
        QCOMPARE(dialogs.show("Question", "?", zd::DialogIcon::Question,
                              zd::DialogButtons::OkCancel),
                 zd::DialogResult::Ok);
      });
      QVERIFY(lock.heldHere());
    }
    QVERIFY(box.stepRan);
    QVERIFY(!lock.heldHere());
  }

  void columnsOfTheTwoLayouts() {
    ListRig r;
    r.add({r.file("a")});
    QHeaderView* h = r.rig.view.header();
    QVERIFY(h->isSectionHidden(UploadListModel::ColResult));
    QCOMPARE(h->sectionSize(UploadListModel::ColSize), 70);
    QCOMPARE(h->sectionSize(UploadListModel::ColType), 90);
    QCOMPARE(h->sectionSize(UploadListModel::ColMark), 16);
    // Upload mode swaps the layout: Result is shown 160 wide, while Size and Type are hidden.
    r.enterUploadMode();
    QVERIFY(!h->isSectionHidden(UploadListModel::ColResult));
    QCOMPARE(h->sectionSize(UploadListModel::ColResult), 160);
    QVERIFY(h->isSectionHidden(UploadListModel::ColSize));
    QVERIFY(h->isSectionHidden(UploadListModel::ColType));
  }

  void paintedBarAtHalfFillsHalfTheCell() {
    ListRig r;
    r.add({r.file("a"), r.file("b")});
    r.enterUploadMode();
    // The bar is drawn in the row named by CurrentListIndex while DrawItemProgress is set, and
    // repaintRow makes that row pick this up.
    r.rig.state().CurrentListIndex = 1;
    r.rig.state().DrawItemProgress = true;
    r.rig.model().setRowState(1, EntryState::Uploading);
    r.rig.controller->listAdapter().repaintRow(1);
    zd::ProgressDisplay d;
    d.BarPosition = 50;  // no text: every pixel of the bar is fill or background
    r.rig.controller->windowAdapter().setProgress(d);
    r.rig.model().flushChanges();
    r.rig.view.show();
    // The cell is 160 pixels wide, so 50 fills 80 of them. Pixels 2 and 79 are fill and 81 and 158
    // are background, with pixel 80 left out as the edge.
    const QRect cell = r.rig.view.visualRect(r.rig.model().index(1, UploadListModel::ColResult));
    QCOMPARE(cell.width(), 160);
    const QImage img = r.rig.view.viewport()->grab().toImage();
    const int y = cell.center().y();
    using D = zd::ui::UploadResultDelegate;
    QCOMPARE(img.pixelColor(cell.left() + 2, y), D::BarFill());
    QCOMPARE(img.pixelColor(cell.left() + 79, y), D::BarFill());
    QCOMPARE(img.pixelColor(cell.left() + 81, y), D::BarBackground());
    QCOMPARE(img.pixelColor(cell.left() + 158, y), D::BarBackground());
  }

  void selectedRowKeepsTheListBackgroundInTheResultCell() {
    ListRig r;
    r.add({r.file("a")});
    r.enterUploadMode();
    QPalette pal = r.rig.view.palette();
    // The background and the selection get distinct colours, so the grabbed pixels show which one
    // was painted.
    pal.setColor(QPalette::Base, QColor(242, 251, 255));
    pal.setColor(QPalette::Highlight, QColor(0, 0, 200));
    r.rig.view.setPalette(pal);
    r.rig.model().setRowState(0, EntryState::FileDone);
    r.rig.model().flushChanges();
    r.rig.view.show();
    r.rig.view.selectionModel()->select(r.rig.model().index(0, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const QRect cell = r.rig.view.visualRect(r.rig.model().index(0, UploadListModel::ColResult));
    const QImage img = r.rig.view.viewport()->grab().toImage();
    // Past the end of the text the cell shows the background, not the selection.
    QCOMPARE(img.pixelColor(cell.right() - 2, cell.center().y()), QColor(242, 251, 255));
    bool green = false;
    // Scans the first 60 pixels of the cell for a pixel near green (0, 128, 0): high green with
    // little red and blue, allowing for smoothed text edges.
    for (int x = cell.left(); x < cell.left() + 60; ++x)
      for (int y = cell.top(); y <= cell.bottom(); ++y)
        green = green || img.pixelColor(x, y).green() > 90 && img.pixelColor(x, y).red() < 60 &&
                             img.pixelColor(x, y).blue() < 60;
    QVERIFY2(green, "the state text is drawn in its green");
  }

  void barTextReturnsToZeroWhenNoRowIsSent() {
    ListRig r;
    r.add({r.file("a")});
    r.rig.state().CurrentListIndex = 0;
    r.rig.state().DrawItemProgress = true;
    r.rig.controller->listAdapter().repaintRow(0);
    zd::ProgressDisplay d;
    d.BarPosition = 50;
    d.ProgressText = "5 KB (50%)";
    r.rig.controller->windowAdapter().setProgress(d);
    QCOMPARE(r.rig.model().index(0, 1).data(UploadListModel::ProgressTextRole).toString(),
             QString("5 KB (50%)"));
    r.rig.state().DrawItemProgress = false;
    r.rig.controller->listAdapter().repaintRow(0);
    // Turning DrawItemProgress off and repainting the row clears the bar, so no row holds it and
    // the text starts again from zero.
    QCOMPARE(r.rig.model().barRow(), -1);
    QCOMPARE(r.rig.model().progressText(), QString("0 KB (0%)"));
    QCOMPARE(r.rig.model().index(0, 1).data(UploadListModel::ProgressRole).toInt(), -1);
  }

  void toolTipsAfterRemovalsShowEachRowsOwnPath() {
    ListRig r;
    const auto a = r.file("a"), b = r.file("b"), c = r.file("c"), d = r.file("d");
    r.add({a, b, c, d});
    QVERIFY(r.rig.controller->list().DeleteItem({1}));
    // After the first removal, DeleteItem({2}) is expected to take c, not d, leaving a and d.
    QVERIFY(r.rig.controller->list().DeleteItem({2}));
    const auto& m = r.rig.model();
    QCOMPARE(m.rowCount(), 2);
    QCOMPARE(m.index(0, 0).data(Qt::ToolTipRole).toString(), QString::fromStdString(a));
    // The tooltips, read on columns 0 and 3, are checked against each remaining row's own file.
    QCOMPARE(m.index(1, 3).data(Qt::ToolTipRole).toString(), QString::fromStdString(d));
  }

  void aRowWhoseStoredIndexNamesNoEntryHasNoPath() {
    ListRig r;
    zd::UploadRow row;
    row.Index = 7;  // beyond the list
    // A row whose Index points past the entries has no tooltip and does not count as a folder.
    r.rig.model().setRows({row});
    QCOMPARE(r.rig.model().index(0, 0).data(Qt::ToolTipRole), QVariant());
    QVERIFY(!r.rig.model().isFolderRow(0));
  }

  void clickOnAFoldersRemoveMarkRemovesItsWholeTree() {
    ListRig r;
    r.file("top/x/deep.txt");
    r.file("top/f.txt");
    const auto other = r.file("other.txt");
    r.add({r.dir.file("top"), other});
    // A folder expands into rows for itself and everything under it, each level indented four more
    // spaces.
    QCOMPARE(r.captions(),
             QStringList({"top", "    x", "        deep.txt", "    f.txt", "other.txt"}));
    r.rig.view.show();
    // One click on the top folder's mark removes its nested rows too and brings FolderCount back
    // to 0.
    r.click(r.cellCentre(0, UploadListModel::ColMark));
    QCOMPARE(r.captions(), QStringList({"other.txt"}));
    QCOMPARE(r.rig.state().FolderCount, 0);
  }

  void clickOnAFolderNameSelectsItsNestedRowsOnly() {
    ListRig r;
    r.file("top/x/deep.txt");
    const auto other = r.file("other.txt");
    r.add({r.dir.file("top"), other});
    r.rig.view.show();
    r.click(r.cellCentre(1, UploadListModel::ColName));  // folder x
    // Clicking folder x's name selects x and deep.txt, two rows, and removes nothing.
    QCOMPARE(r.rig.view.selectionModel()->selectedRows().size(), 2);
    QCOMPARE(r.rig.model().rowCount(), 4);
  }

  void removeMarkCases_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("rowsLeft");
    QTest::newRow("not yet uploaded: removed") << "plain" << 1;
    QTest::newRow("already uploaded: stays") << "uploaded" << 2;
    QTest::newRow("during a process: stays") << "uploading" << 2;
    QTest::newRow("hand cursor left from an earlier move: release elsewhere removes nothing")
        << "stale" << 2;
  }
  void removeMarkCases() {
    QFETCH(QString, setup);
    QFETCH(int, rowsLeft);
    ListRig r;
    r.add({r.file("a"), r.file("b")});
    r.rig.view.show();
    QPoint target = r.cellCentre(0, UploadListModel::ColMark);
    // The mouse first rests on row 1's name, away from any mark.
    QTest::mouseMove(r.rig.view.viewport(), r.cellCentre(1, UploadListModel::ColName));
    if (setup == "uploaded") {
      {
        auto lock = r.rig.state().lock();
        // The entry is marked uploaded under the state lock, then FillUploadList rebuilds the rows
        // from the entries.
        r.rig.state().arrayTItemToUpload[0].Uploaded = true;
      }
      r.rig.controller->list().FillUploadList();
    } else if (setup == "uploading") {
      r.enterUploadMode();
      // Upload mode changes the columns, so the mark cell's centre is looked up again.
      target = r.cellCentre(0, UploadListModel::ColMark);
    } else if (setup == "stale") {
      // Passing over the mark sets the hand cursor; the release then happens on the name cell
      // instead.
      QTest::mouseMove(r.rig.view.viewport(), target);
      QCOMPARE(r.rig.view.viewport()->cursor().shape(), Qt::PointingHandCursor);
      target = r.cellCentre(0, UploadListModel::ColName);
    }
    QTest::mouseMove(r.rig.view.viewport(), target);
    // The hand cursor over the mark is expected only for a row not yet uploaded and outside a
    // process.
    QCOMPARE(r.rig.view.viewport()->cursor().shape() == Qt::PointingHandCursor,
             setup == "plain");
    // Puts the hand cursor back as if left over from the earlier move, so the click shows that a
    // release on the name cell removes nothing.
    if (setup == "stale") r.rig.view.viewport()->setCursor(Qt::PointingHandCursor);
    r.click(target);
    QCOMPARE(r.rig.model().rowCount(), rowsLeft);
  }

  void deleteKeyRemovesTheSelectionOutsideAProcessOnly() {
    ListRig r;
    r.add({r.file("a"), r.file("b"), r.file("c")});
    r.rig.view.show();
    r.rig.view.setFocus();
    r.rig.view.selectionModel()->select(r.rig.model().index(1, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    r.enterUploadMode();
    // Delete is ignored while the list is in upload mode, so all three rows stay.
    QTest::keyClick(&r.rig.view, Qt::Key_Delete);
    QCOMPARE(r.rig.model().rowCount(), 3);
    r.rig.state().ListInUploadMode = false;
    r.rig.controller->listAdapter().setUploadColumns(false);
    QTest::keyClick(&r.rig.view, Qt::Key_Delete);
    QCOMPARE(r.captions(), QStringList({"a", "c"}));
  }

  void pathsFromASecondStart() {
    ListRig r;
    const auto a = r.file("a b.txt");
    // The leading word "open" and the path that does not exist add nothing; only "a b.txt" becomes
    // a row.
    r.rig.controller->addQuotedPaths(QString::fromStdString("open \"" + a + "\" \"/no/such\""));
    QCOMPARE(r.captions(), QStringList({"a b.txt"}));
    r.enterUploadMode();
    r.rig.controller->addQuotedPaths(QString::fromStdString("\"" + a + "\""));
    r.rig.controller->addPaths({QString::fromStdString(a)});
    // In upload mode neither a quoted nor a plain path adds a row. Two messages are expected in
    // all, the first captioned "Cannot add items".
    QCOMPARE(r.rig.model().rowCount(), 1);
    const auto shown = r.rig.dialogs.shown();
    QCOMPARE(shown.size(), size_t(2));
    QCOMPARE(QString::fromStdString(shown[0].caption), QString("Cannot add items"));
  }

  void addingShowsTheListAndTheTotal() {
    ListRig r;
    QWidget root;
    auto* totalLabel = new QLabel(&root);
    auto* hint1 = new QLabel(&root);
    auto* hint2 = new QLabel(&root);
    totalLabel->setObjectName("lTotalSize");
    hint1->setObjectName("lSelectFiles1");
    hint2->setObjectName("lSelectFiles2");
    QLabel& total = *totalLabel;
    // The controller is attached to the view and to a root widget whose labels it is expected to
    // find by their object names.
    r.rig.controller->attach(&r.rig.view, &root);
    r.rig.view.hide();
    r.rig.limits.FreeSpace = 4096;
    // 2048 bytes show as 2 KB, in black while below the FreeSpace of 4096 set above.
    r.add({r.file("a", 2048)});
    QVERIFY(hint1->isHidden() && hint2->isHidden());
    QVERIFY(!r.rig.view.isHidden());
    QCOMPARE(total.text(), QString("2 KB"));
    QCOMPARE(total.palette().color(QPalette::WindowText), QColor(0, 0, 0));
    r.add({r.file("b", 2048)});
    QCOMPARE(total.text(), QString("4 KB"));
    // Two files make 4096 bytes, shown as 4 KB, equal to FreeSpace, and the total turns red.
    QCOMPARE(total.palette().color(QPalette::WindowText), QColor(255, 0, 0));
    r.rig.controller->clearAll();
    QCOMPARE(total.text(), QString("0 KB"));
    QVERIFY2(!r.rig.view.isHidden(), "the list stays once shown");
  }
};

QTEST_MAIN(TestUploadList)
#include "test_upload_list.moc"
