/*
 * Tests how AccountData turns the service's flat folder list into numbered rows and a sorted
 * folder tree. Separate tests cover malformed lists, a very deep chain and the caption collation
 * key. Rows flattens each row into its folder id plus "name:childRow" texts, and Dump writes a
 * tree as nested captions with their row numbers, so the expectations compare as plain values.
 */
#include "browser/account_data.h"

#include <gtest/gtest.h>

#include "browser/file_types.h"
#include "support/account_items.h"

namespace zd {
namespace {

using test::Folder;

// One row as seen by the test: the folder it lists and, for each item, its name with the row of
// its content.
struct RowView {
  int64_t folderId;
  std::vector<std::string> names;
  bool operator==(const RowView&) const = default;
};

// Reads FolderRows and FolderRowInfo in step by index. Both are expected to hold one entry per
// row.
std::vector<RowView> Rows(const AccountData& a) {
  std::vector<RowView> out;
  for (size_t r = 0; r < a.FolderRows.size(); ++r) {
    RowView v{a.FolderRowInfo[r].folderId, {}};
    for (const auto& i : a.FolderRows[r])
      v.names.push_back(i.name + ":" + std::to_string(i.childRow));
    out.push_back(v);
  }
  return out;
}

// "caption(row)[children]" in tree order.
std::string Dump(const TreeNode& n) {
  std::string s = n.caption + "(" + std::to_string(n.row) + ")";
  if (n.children.empty()) return s;
  s += "[";
  for (size_t i = 0; i < n.children.size(); ++i) s += (i ? " " : "") + Dump(*n.children[i]);
  return s + "]";
}

TEST(AccountData, RowsAreNumberedDepthFirstFromTheLastItemAndTheTreeIsSorted) {
  // Service order, with a folder whose parent is missing.
  const ArrayOf_tns1_AccountItem all{
      Folder(10, 1, "A"),  Folder(1, -1, "My Drennix"), Folder(11, 1, "B"),
      Folder(20, 10, "x"), Folder(12, 1, "a"),         Folder(21, 11, "y"),
      Folder(30, 999, "orphan")};
  AccountData a;
  a.LoadAllFolders(all);
  // Worked trace: row 0 holds the top item, which points to row 1. Row 1 lists A, B and a in
  // service order, and numbering starts from the last item: a gets row 2 (empty), then B gets row
  // 3 and its child y row 4, then A gets row 5 and its child x row 6.
  const std::vector<RowView> expected{{-1, {"My Drennix:1"}},
                                      {1, {"A:5", "B:3", "a:2"}},
                                      {12, {}},
                                      {11, {"y:4"}},
                                      {21, {}},
                                      {10, {"x:6"}},
                                      {20, {}}};
  EXPECT_EQ(Rows(a), expected);
  EXPECT_EQ(a.RowOfFolder(10), 5);
  // Folder 30 names the missing parent 999, so it never gets a row.
  EXPECT_EQ(a.RowOfFolder(30), -1);  // the orphan has no row
  EXPECT_EQ(a.FolderRows[1][0].typeText, kFolderTypeText);
  EXPECT_EQ(a.FolderRows[1][0].date, test::kItemDate);

  // The tree is built only when RebuildTree is called, from the rows that LoadAllFolders made.
  a.RebuildTree();
  ASSERT_EQ(a.Tree.roots().size(), 1u);
  const TreeNode& root = *a.Tree.roots().front();
  // Tree children are sorted by caption, with a before A before B, while their row numbers keep
  // the depth-first numbering.
  EXPECT_EQ(Dump(root), "My Drennix(1)[a(2) A(5)[x(6)] B(3)[y(4)]]");
  EXPECT_EQ(root.imageIndex, kImageRoot);
  const TreeNode* x = a.Tree.FindFirstNodeWithRow(6);
  ASSERT_NE(x, nullptr);
  // PathNodeTree joins the captions from the root down and ends with a slash, even for the root
  // alone.
  EXPECT_EQ(PathNodeTree(x), "My Drennix/A/x/");
  EXPECT_EQ(PathNodeTree(&root), "My Drennix/");
}

TEST(AccountData, BadFolderListsNeitherCrashNorLoop) {
  const struct {
    const char* label;
    ArrayOf_tns1_AccountItem all;
    int32_t rows;
    std::string tree;
  } cases[] = {
      {"several top items: the last one is the root",
       {Folder(1, -1, "first"), Folder(2, -1, "second"), Folder(3, 2, "in second"), Folder(4, 1, "in first")},
       5,
       "My Drennix(1)[in second(2)]"},
      {"a folder inside itself",
       {Folder(1, -1, "top"), Folder(1, 1, "self")},
       3,
       "My Drennix(1)[self(2)]"},
      {"two folders inside each other",
       {Folder(1, -1, "top"), Folder(5, 1, "p"), Folder(6, 5, "q"), Folder(5, 6, "p again")},
       5,
       "My Drennix(1)[p(2)[q(3)[p again(4)]]]"},
      {"no top folder", {Folder(5, 7, "lost")}, 1, "My Drennix(1)"},
      {"nothing at all", {}, 1, "My Drennix(1)"},
  };
  // Each case must finish with the expected row count and a tree whose root is always "My
  // Drennix". HasTopFolder is true exactly when there is more than the single top row.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    AccountData a;
    a.LoadAllFolders(c.all);
    EXPECT_EQ(a.FolderRowCount(), c.rows);
    EXPECT_EQ(a.HasTopFolder(), c.rows > 1);
    a.RebuildTree();
    EXPECT_EQ(Dump(*a.Tree.roots().front()), c.tree);
  }
}

// A chain of 200000 nested folders. The tree must hold one node per folder, and the last row must
// belong to the deepest folder, whose id equals the depth.
TEST(AccountData, DeepChainUsesNoRecursion) {
  ArrayOf_tns1_AccountItem all{Folder(1, -1, "top")};
  const int depth = 200000;
  for (int i = 2; i <= depth; ++i) all.push_back(Folder(i, i - 1, "d"));
  AccountData a;
  a.LoadAllFolders(all);
  a.RebuildTree();
  EXPECT_EQ(a.Tree.CountNodes(), size_t(depth));
  EXPECT_EQ(a.FolderRowInfo.back().folderId, depth);
}

// Each name must collate strictly before the next. Letter case is ignored first (ab comes before
// B), and on a tie the lower-case form comes first (a before A).
TEST(AccountData, CaptionsCollateWithoutCaseFirst) {
  const std::vector<std::string> sorted{"a", "A", "ab", "B", "b1", "Zeta", "zz"};
  for (size_t i = 0; i + 1 < sorted.size(); ++i)
    EXPECT_LT(CaptionCollationKey(sorted[i]), CaptionCollationKey(sorted[i + 1])) << sorted[i];
}

}  // namespace
}  // namespace zd
