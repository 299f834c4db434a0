// The item clipboard's transitions and the reloads that follow a paste.
#include "browser/item_clipboard.h"

#include <gtest/gtest.h>

#include "fake_account_service.h"
#include "browser_rig.h"
#include "support/account_items.h"
#include "support/fakes.h"

namespace zd {
namespace {

// Builds a list entry for SelectionFromList. A folder gets a non-negative childRow and a file gets
// -1, and the tests below expect entries to be split into dirIds and fileIds that way: Entry(7,
// true) ends up in dirIds, and Entry(1, false) ends up in fileIds.
ListEntry Entry(int64_t id, bool folder) {
  ListEntry e;
  e.id = id;
  e.childRow = folder ? 2 : -1;
  e.hasTag = true;
  return e;
}

// A snapshot of every clipboard query a case checks, compared as one value so that a single
// EXPECT_EQ covers all five at once.
struct ClipState {
  ArrayOf_xsd_long files, dirs;
  bool copy = false, cutPending = false;
  bool canPaste = false;
  bool operator==(const ClipState&) const = default;
};

// Lets gtest print a ClipState when a comparison fails. Only the sizes of the id lists are
// printed, not the ids themselves.
std::ostream& operator<<(std::ostream& o, const ClipState& s) {
  o << "files " << s.files.size() << " dirs " << s.dirs.size() << " copy " << s.copy << " cut "
    << s.cutPending << " canPaste " << s.canPaste;
  return o;
}

// Reads the clipboard's queries in the same order as ClipState's fields, so the brace
// initialisation lines up member by member.
ClipState StateOf(const ItemClipboard& c) {
  return {c.ClipboardFileIds(), c.ClipboardDirIds(), c.ClipboardCopy(), c.CutPending(),
          c.CanPaste()};
}

// Table-driven check: each case runs its steps on a fresh clipboard and compares the final state.
// Every selection comes from folder 50.
TEST(ItemClipboard, Transitions) {
  const ClipSelection twoFiles = SelectionFromList({Entry(1, false), Entry(2, false)}, 50);
  const ClipSelection folder = SelectionFromList({Entry(7, true)}, 50);
  const ClipSelection oneFile = SelectionFromList({Entry(3, false)}, 50);
  const ClipSelection nothing = SelectionFromList({}, 50);
  using Step = std::function<void(ItemClipboard&)>;
  // expected gives file ids, dir ids, copy, cutPending and canPaste, in that order.
  const struct {
    const char* label;
    std::vector<Step> steps;
    ClipState expected;
  } cases[] = {
      {"at start", {}, {{}, {}, false, false, false}},
      {"copy", {[&](auto& c) { c.Copy(twoFiles); }}, {{1, 2}, {}, true, false, true}},
      {"a copy stays after a paste",
       {[&](auto& c) { c.Copy(twoFiles); }, [](auto& c) { c.PasteFinished(OpStatus::Done); },
        [](auto& c) { c.PasteFinished(OpStatus::Done); }},
       {{1, 2}, {}, true, false, true}},
      {"copy a folder, then copy a file",
       {[&](auto& c) { c.Copy(folder); }, [&](auto& c) { c.Copy(oneFile); }},
       {{3}, {}, true, false, true}},
      {"cut", {[&](auto& c) { c.Cut(twoFiles); }}, {{1, 2}, {}, false, true, true}},
      {"cut with nothing selected",
       {[&](auto& c) { c.Cut(nothing); }},
       {{}, {}, false, true, false}},
      {"a moved cut is emptied",
       {[&](auto& c) { c.Cut(twoFiles); }, [](auto& c) { c.PasteFinished(OpStatus::Done); }},
       {{}, {}, false, false, false}},
      {"a refused paste keeps the cut",
       {[&](auto& c) { c.Cut(folder); }, [](auto& c) { c.PasteFinished(OpStatus::Refused); }},
       {{}, {7}, false, true, true}},
      {"five raised calls keep the cut",
       {[&](auto& c) { c.Cut(folder); }, [](auto& c) { c.PasteFinished(OpStatus::Failed); }},
       {{}, {7}, false, true, true}},
      {"a later copy keeps CutPending",
       {[&](auto& c) { c.Cut(folder); }, [&](auto& c) { c.Copy(oneFile); }},
       {{3}, {}, true, true, true}},
      {"a drag clears CutPending and moves",
       {[&](auto& c) { c.Cut(folder); }, [&](auto& c) { c.StartDrag(twoFiles); }},
       {{1, 2}, {}, false, false, false}},
      {"logout empties it",
       {[&](auto& c) { c.Copy(twoFiles); }, [](auto& c) { c.Clear(); }},
       {{}, {}, false, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A new clipboard for each case keeps the cases independent, so the steps of one case never
    // reach the next.
    ItemClipboard clip;
    for (const auto& step : c.steps) step(clip);
    EXPECT_EQ(StateOf(clip), c.expected);
    // The paste menu follows copy or cutPending, not canPaste. After "cut with nothing selected"
    // the menu is enabled although canPaste is false.
    EXPECT_EQ(clip.PasteMenuEnabled(), c.expected.copy || c.expected.cutPending);
  }
}

// A drag produces a move request. The mixed selection is split by kind and keeps its order: files
// {1, 2} and dir {7}. The source folder given to SelectionFromList (50) is carried through to the
// request.
TEST(ItemClipboard, RequestsAndDrops) {
  ItemClipboard clip;
  EXPECT_FALSE(clip.DropAllowed(5));  // a drop with nothing to move
  clip.StartDrag(SelectionFromList({Entry(1, false), Entry(7, true), Entry(2, false)}, 50));
  // The folder passed to Request becomes toFolderId. makeCopy is false because a drag moves items.
  const PasteRequest r = clip.Request(60);
  EXPECT_EQ(r.toFolderId, 60);
  EXPECT_FALSE(r.makeCopy);
  EXPECT_EQ(r.fileIds, (ArrayOf_xsd_long{1, 2}));
  EXPECT_EQ(r.dirIds, (ArrayOf_xsd_long{7}));
  EXPECT_EQ(r.sourceFolderId, 50);
  // A drop onto an unrelated folder is allowed once the drag holds items.
  EXPECT_TRUE(clip.DropAllowed(60));
  EXPECT_FALSE(clip.DropAllowed(7));  // onto the dragged folder itself
}

// Builds a three-level folder tree (1, then 10, then 12), rebuilds it, and takes selections from
// its nodes.
TEST(ItemClipboard, SelectionFromTheTree) {
  AccountData a;
  AccountItem top{std::nullopt, true, "", 1, "top", -1, 0};
  AccountItem s{std::nullopt, true, "", 10, "S", 1, 0};
  AccountItem x{std::nullopt, true, "", 12, "X", 10, 0};
  a.LoadAllFolders({top, s, x});
  a.RebuildTree();
  const TreeNode* root = a.Tree.roots().front().get();
  EXPECT_TRUE(SelectionFromTree(a, root).empty());  // the root cannot be dragged or cut
  EXPECT_TRUE(SelectionFromTree(a, nullptr).empty());
  // X is found through its row. The selection then holds only X's id as a directory and takes 10,
  // X's sixth field, as the source folder.
  const TreeNode* nodeX = a.Tree.FindFirstNodeWithRow(a.RowOfFolder(12));
  ASSERT_NE(nodeX, nullptr);
  const ClipSelection sel = SelectionFromTree(a, nodeX);
  EXPECT_EQ(sel.dirIds, (ArrayOf_xsd_long{12}));
  EXPECT_TRUE(sel.fileIds.empty());
  EXPECT_EQ(sel.sourceFolderId, 10);
}

using test::Item;

// Fixture over BrowserRig. The fake service holds top (1) with folders S (10) and T (11), and S
// holds folder X (12) and the files a.txt (100) and b.txt (101). The constructor loads this, so
// each test starts with the tree built.
class PasteFollowUpTest : public ::testing::Test, public test::BrowserRig {
 protected:
  PasteFollowUpTest() {
    service->folders = {Item(1, -1, "top", true), Item(10, 1, "S", true), Item(11, 1, "T", true),
                        Item(12, 10, "X", true)};
    service->items[1] = {Item(10, 1, "S", true), Item(11, 1, "T", true)};
    service->items[10] = {Item(12, 10, "X", true), Item(100, 10, "a.txt", false),
                          Item(101, 10, "b.txt", false)};
    view.listEnabled = false;  // a worker of this feature holds the list disabled
    browser = std::make_unique<AccountBrowser>(deps());
    EXPECT_TRUE(browser->LoadData());
  }
  ReloadDeps Deps() { return {*browser, account, limits, ui, view}; }
  // Clearing the events after opening a folder leaves only the follow-up's own events for the
  // assertions.
  void Open(int64_t folderId) {
    browser->UpdateDir(folderId);
    view.events.clear();
  }

  std::unique_ptr<AccountBrowser> browser;
};

// Opening S and then T makes T current, with S already loaded, so the follow-up has both a source
// and a target to reload.
TEST_F(PasteFollowUpTest, CutInSourcePasteInTarget) {
  Open(10);
  Open(11);
  // The service moved a.txt and b.txt from S to T.
  service->items[11] = {Item(100, 11, "a.txt", false), Item(101, 11, "b.txt", false)};
  service->items[10] = {Item(12, 10, "X", true)};
  // In field order: target 11, move rather than copy, files 100 and 101, no dirs, source 10.
  const PasteRequest r{11, false, {100, 101}, {}, 10};
  RunPasteFollowUp(Deps(), PlanPasteFollowUp(r, OpStatus::Done, true, limits.CurrentFolderId));
  // S in the background without a tree rebuild; T shown again; the refresh rebuilds the tree.
  EXPECT_EQ(view.events,
            (std::vector<std::string>{"enable", "select T", "disable", "no link", "list 2", "tree",
                                      "select T", "expand T", "enable"}));
  // S's row now holds only X, so the background reload took in the service's new contents.
  EXPECT_EQ(account.FolderRows[size_t(account.RowOfFolder(10))].size(), 1u);
  EXPECT_EQ(view.list.size(), 2u);
  // Both flags are false again once the follow-up ends, so a later reload is not treated as a
  // background or tree-keeping one.
  EXPECT_FALSE(account.KeepTree);
  EXPECT_FALSE(account.BackgroundReload);
}

TEST_F(PasteFollowUpTest, CurrentFolderGoneFromTheTreeSelectsTheRoot) {
  Open(10);
  Open(12);  // X is the current folder; it is dragged from S onto T
  service->items[11] = {Item(12, 11, "X", true)};
  service->items[10] = {Item(100, 10, "a.txt", false)};
  // Five getItems failures give one error box, checked at the end, and leave T without the moved
  // X.
  service->failNext("getItems", 5);  // T's reload fails: no row shows X any more
  const PasteRequest r{11, false, {}, {12}, 10};
  RunPasteFollowUp(Deps(), PlanPasteFollowUp(r, OpStatus::Done, false, limits.CurrentFolderId));
  // No tree node shows X after the follow-up, so the current folder cannot stay selected and the
  // last event selects the root instead.
  EXPECT_EQ(account.Tree.FindFirstNodeWithRow(account.RowOfFolder(12)), nullptr);
  ASSERT_FALSE(view.events.empty());
  EXPECT_EQ(view.events.back(), "select My Drennix");
  EXPECT_EQ(dialogs.shown().size(), 1u);  // the failed reload's one box
}

TEST_F(PasteFollowUpTest, CreateOrRenameReloadsTheFolderItHappenedIn) {
  Open(10);
  // Adding New gives S four entries: X, a.txt, b.txt and New. Four is the count the list event
  // reports.
  service->items[10].push_back(Item(13, 10, "New", true));
  ReloadChangedFolder(Deps(), 10);
  EXPECT_EQ(view.list.size(), 4u);
  ASSERT_GE(view.events.size(), 2u);
  EXPECT_EQ(view.events[0], "node New");  // the new folder joins the tree ...
  EXPECT_EQ(view.events[1], "list 4");    // ... and the list shows it
  // The user is elsewhere: the folder is reloaded without showing it.
  Open(11);
  service->items[10].push_back(Item(14, 10, "Newer", true));
  ReloadChangedFolder(Deps(), 10);
  EXPECT_EQ(limits.CurrentFolderId, 11);
  // S now has five entries, the four above plus Newer. They are loaded while T stays current.
  EXPECT_EQ(account.FolderRows[size_t(account.RowOfFolder(10))].size(), 5u);
  EXPECT_FALSE(account.BackgroundReload);
}

}  // namespace
}  // namespace zd
