// Qt Test: the folder tree and file list models under QAbstractItemModelTester.
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

#include "browser/account_data.h"
#include "browser/file_list.h"
#include "support/account_items.h"
#include "ui/models/file_list_model.h"
#include "ui/models/folder_tree_model.h"

using zd::ui::FileListModel;
using zd::ui::FolderTreeModel;

namespace {

using zd::test::Folder;

// Top folder 1; A(2) and B(3) below it; C(4) inside A.
void LoadSmallAccount(zd::AccountData& data) {
  // Each Folder is an id, a parent id and a name, matching the layout above; the top folder has
  // parent -1.
  data.LoadAllFolders({Folder(1, -1, "My Drennix"), Folder(2, 1, "A"), Folder(3, 1, "B"),
                       Folder(4, 2, "C")});
  // This builds data.Tree, the structure the folder model is pointed at below.
  data.RebuildTree();
}

}  // namespace

class TestMainWindowModels : public QObject {
  Q_OBJECT
 private slots:
  void folderTreeModelFollowsRebuildsAndAppends() {
    zd::AccountData data;
    LoadSmallAccount(data);
    FolderTreeModel model;
    // The tester is created before setTree, so it also checks the reset from every later setTree
    // and the append.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setTree(&data.Tree);
    QCOMPARE(model.rowCount(), 1);
    const QModelIndex root = model.index(0, 0);
    QCOMPARE(root.data().toString(), QStringLiteral("My Drennix"));
    QCOMPARE(model.rowCount(root), 2);
    const QModelIndex a = model.index(0, 0, root);
    QCOMPARE(a.data().toString(), QStringLiteral("A"));
    QCOMPARE(model.parent(a), root);
    // A model node keeps the data row of its folder, here the row of folder 2.
    QCOMPARE(model.nodeAt(a)->row, data.RowOfFolder(2));

    // A folder seen for the first time is appended under its parent's node.
    zd::TreeNode* nodeA = const_cast<zd::TreeNode*>(model.nodeAt(a));
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    const zd::TreeNode* added = data.Tree.AddChild(nodeA, "New", 0, data.AddRow(9));
    // Growing data.Tree alone does not reach the model. nodeAppended announces the new node,
    // firing one rowsInserted, after which A holds C and New.
    model.nodeAppended(added);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(model.rowCount(a), 2);
    QCOMPARE(model.indexOf(added).data().toString(), QStringLiteral("New"));

    // A rebuild resets the model; an emptied tree shows nothing.
    data.RebuildTree();
    // The rebuilt tree is handed over again, and the root still shows its two children.
    model.setTree(&data.Tree);
    QCOMPARE(model.rowCount(model.index(0, 0)), 2);
    data.Tree.Clear();
    model.setTree(&data.Tree);
    QCOMPARE(model.rowCount(), 0);
  }

  void aDeepTreeNeedsNoRecursion() {
    zd::ArrayOf_tns1_AccountItem chain{Folder(1, -1, "My Drennix")};
    // Each folder i is the child of i - 1, forming a single chain 19999 folders long in which
    // f19999 is the deepest.
    for (int64_t i = 2; i < 20000; ++i) chain.push_back(Folder(i, i - 1, "f" + std::to_string(i)));
    zd::AccountData data;
    data.LoadAllFolders(chain);
    data.RebuildTree();
    FolderTreeModel model;
    model.setTree(&data.Tree);
    const zd::TreeNode* deepest = data.Tree.FindFirstNodeWithRow(data.RowOfFolder(19999));
    QVERIFY(deepest);
    // indexOf and parent are run on a node 19998 levels below the top.
    const QModelIndex i = model.indexOf(deepest);
    QCOMPARE(i.data().toString(), QStringLiteral("f19999"));
    QCOMPARE(model.nodeAt(model.parent(i))->caption, std::string("f19998"));
  }

  void fileListModelColumnsAndPlaceholder() {
    FileListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    zd::MyArrayOf_tns1_AccountItem items(2);
    items[0].name = "report.pdf";
    items[0].size = 1234567890;
    items[0].typeText = "File";
    items[0].imageIndex = 26;
    items[0].date = "2026-03-04T05:06:07";
    items[0].id = 77;
    items[0].childRow = -1;
    items[1].name = "Docs";
    items[1].directory = true;
    items[1].typeText = "File Folder";
    items[1].childRow = 5;
    items[1].id = 8;
    // With two items, items[0] "report.pdf" lands on row 1 and items[1] "Docs" on row 0.
    model.setEntries(zd::MakeListEntries(items));
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.columnCount(), 6);
    // The list shows the working list from its end.
    const int file = 1;
    QCOMPARE(model.index(file, 0).data().toString(), QStringLiteral("report.pdf"));
    // 1234567890 bytes divided by 1024 is about 1205632.7, shown right-aligned as 1,205,633 KB
    // with digit grouping.
    QCOMPARE(model.index(file, 1).data().toString(), QStringLiteral("1,205,633 KB"));
    QCOMPARE(model.index(file, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>(),
             Qt::AlignRight | Qt::AlignVCenter);
    // Only the date part of the stored timestamp is shown.
    QCOMPARE(model.index(file, 3).data().toString(), QStringLiteral("2026-03-04"));
    QCOMPARE(model.index(file, 0).data(FileListModel::IdRole).toLongLong(), 77);
    // The folder row carries its childRow of 5 in ChildRowRole, and its Size cell shows a single
    // space.
    QCOMPARE(model.index(0, 0).data(FileListModel::ChildRowRole).toInt(), 5);
    QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral(" "));
    // Both fixed-width columns give the file row an icon.
    QVERIFY(!model.index(file, 4).data(Qt::DecorationRole).isNull());
    QVERIFY(!model.index(file, 5).data(Qt::DecorationRole).isNull());

    // A right-to-left override cannot make "gnp.exe" pass for a picture.
    items[0].name = "\xE2\x80\xAEgnp.exe";
    model.setEntries(zd::MakeListEntries(items));
    QCOMPARE(model.index(file, 0).data().toString(), QStringLiteral("\\u202Egnp.exe"));

    model.setEntries(zd::ListInRefresh());
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.index(0, 0).data().toString(),
             QStringLiteral("Refreshing the directory. Please wait..."));
    QVERIFY(model.index(0, 0).data(Qt::DecorationRole).isNull());
    QVERIFY(model.index(0, 5).data(Qt::DecorationRole).isNull());
    // The placeholder row has no icons and cannot be selected.
    QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsSelectable));
  }
};

QTEST_MAIN(TestMainWindowModels)
#include "test_main_window_models.moc"
