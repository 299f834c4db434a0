/*
 * Tests AccountBrowser against the scripted FakeAccountService that BrowserRig provides. Each test
 * builds a browser from the rig's collaborators and drives LoadData, UpdateDir, Logout or the sort
 * clicks. It then checks the AccountLimits, the AccountData rows and tree, what
 * RecordingBrowserView recorded, the log texts and the fake clock's sleeps. The fixture scripts
 * one top folder with two subfolders, plus a top-folder content of two folders and two 2048-byte
 * files, and every test starts from that. Failures come from failNext, so each retry shows up as a
 * numbered log line followed by a recorded 10000 sleep.
 */
#include "browser/account_browser.h"

#include <gtest/gtest.h>

#include "browser/file_types.h"
#include "fake_account_service.h"
#include "browser/login_thread.h"
#include "browser_rig.h"
#include "support/account_items.h"
#include "support/fakes.h"

namespace zd {
namespace {

using test::FakeAccountService;
using test::Item;

// Inherits BrowserRig so the tests reach service, view, limits, account, log and clock directly.
class AccountBrowserTest : public ::testing::Test, public test::BrowserRig {
 protected:
  // The top folder is the item with parent -1. The browser shows it as "My Drennix" rather than
  // the service name "top", as the selected-node events below expect.
  AccountBrowserTest() {
    service->folders = {Item(1, -1, "top", true), Item(10, 1, "Docs", true),
                        Item(11, 1, "Music", true)};
    service->items[1] = {Item(10, 1, "Docs", true), Item(11, 1, "Music", true),
                         Item(100, 1, "b.txt", false, 2048), Item(101, 1, "A.txt", false, 2048)};
  }

  // deps() leaves the end-of-load hooks empty, so a browser made here has no saved upload folder
  // and no resume check.
  AccountBrowser Make() { return AccountBrowser(deps()); }
  std::vector<std::string> LogTexts() { return logTexts(); }
};

// Two getSpaceLimit failures, then the answer arrives. The bar position 40 is the used share: the
// limit is 100 MB and 60 MB is free, so 40 of 100 MB (40%) is used. Four rows means the row
// holding the top item, the top folder's content, and one row each for Docs and Music.
TEST_F(AccountBrowserTest, LoadFillsLimitsRowsAndTreeAndSelectsTheRoot) {
  service->failNext("getSpaceLimit", 2);
  auto browser = Make();
  ASSERT_TRUE(browser.LoadData());
  EXPECT_TRUE(browser.LoadFinished());
  // Each failed attempt is logged with its attempt number; the successful third call adds nothing.
  EXPECT_EQ(LogTexts(), (std::vector<std::string>{
                            "TGetDataThread.FillTempMas>getSpaceLimit (1): service down",
                            "TGetDataThread.FillTempMas>getSpaceLimit (2): service down"}));
  // One 10000 sleep follows each failed attempt, so two failures give exactly two sleeps.
  EXPECT_EQ(clock.sleeps(), (std::vector<int64_t>{10000, 10000}));
  EXPECT_EQ(limits.SpaceLimit, 100 * 1048576LL);
  EXPECT_EQ(limits.FreeSpace, 60 * 1048576LL);
  EXPECT_EQ(view.sizeLimit, "Please note: Size limit 10 MB per file");
  EXPECT_EQ(view.bar.position, 40);
  EXPECT_EQ(view.bar.freeText, "60 MB");
  EXPECT_EQ(view.events,
            (std::vector<std::string>{"tree", "select My Drennix", "expand My Drennix"}));
  EXPECT_EQ(account.FolderRowCount(), 4);
}

// The window's models read the shown rows and tree on the user-interface thread, so a load
// (a first one, or one after a logout) may change them only inside a step handed to it.
TEST_F(AccountBrowserTest, LoadChangesTheShownRowsOnlyInsideUserInterfaceSteps) {
  // Detects changes made outside a handed-over step. It remembers the rows and roots seen after
  // each step, and if they differ when the next step starts, something changed them in between.
  class WatchingUi final : public UiThread {
   public:
    explicit WatchingUi(const AccountData& a) : account_(a) {}
    void runSync(std::function<void()> fn) override {
      if (Shown() != lastSeen_) changedOutside = true;
      fn();
      lastSeen_ = Shown();
    }
    // Posted steps run at once through runSync, so they are watched the same way and the test
    // needs no event loop.
    void post(std::function<void()> fn) override { runSync(std::move(fn)); }
    // Always answers false, as a worker thread would, so the browser's own thread is never taken
    // for the user-interface thread.
    bool isUiThread() const override { return false; }
    bool changedOutside = false;

   private:
    // Row count and root count together are the fingerprint. Any load or logout changes at least
    // one of them.
    std::pair<int32_t, size_t> Shown() const {
      return {account_.FolderRowCount(), account_.Tree.roots().size()};
    }
    const AccountData& account_;
    // Starts at {0, 0}, the state of an empty AccountData, so the first step sees no change.
    std::pair<int32_t, size_t> lastSeen_{0, 0};
  } watching(account);
  // Built by hand so that `watching` takes the place of the rig's InlineUiThread.
  AccountBrowser browser(BrowserDeps{account, limits, session, proxy, log, clock, dialogs,
                                     watching, view, '.', {}, {}, {}});
  ASSERT_TRUE(browser.LoadData());
  EXPECT_EQ(account.FolderRowCount(), 4);
  EXPECT_FALSE(watching.changedOutside);

  // Logout runs inside a step so its clearing is not counted as an outside change. The second load
  // then starts from empty and must again change the rows only inside steps.
  watching.runSync([&] { browser.Logout(); });
  ASSERT_TRUE(browser.LoadData());
  EXPECT_EQ(account.FolderRowCount(), 4);
  EXPECT_FALSE(watching.changedOutside);
}

// If the saved folder still exists, it becomes the current folder and is selected. If it has gone
// (999 is not among the folders), the load falls back to the top folder 1. The resume check runs
// in both cases.
TEST_F(AccountBrowserTest, LoadOpensTheFolderOfASavedUploadProcess) {
  const struct {
    const char* label;
    int64_t saved;
    int64_t shown;
    const char* selected;
  } cases[] = {{"saved folder", 11, 11, "select Music"},
               {"saved folder deleted meanwhile", 999, 1, "select My Drennix"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Events are cleared for each case so the selection check sees only this case's load.
    view.events.clear();
    account.KeepTree = true;
    bool resumeChecked = false;
    BrowserDeps withHooks = deps();
    // The hooks capture the loop's case by reference, so each browser reports its own case's saved
    // folder.
    withHooks.savedUploadFolder = [&] { return c.saved; };
    withHooks.checkForResume = [&] { resumeChecked = true; };
    AccountBrowser browser(withHooks);
    ASSERT_TRUE(browser.LoadData());
    EXPECT_EQ(limits.CurrentFolderId, c.shown);
    EXPECT_NE(std::find(view.events.begin(), view.events.end(), c.selected), view.events.end());
    EXPECT_TRUE(resumeChecked);
  }
}

// UpdateDir(1) fills the list first, so the test checks that Logout really empties it. Max file
// size and free space drop to 0, while SpaceLimit keeps the loaded 100 MB and SortColumn stays 1.
TEST_F(AccountBrowserTest, LogoutEmptiesTheBrowserButKeepsTheSpaceLimit) {
  auto browser = Make();
  ASSERT_TRUE(browser.LoadData());
  browser.UpdateDir(1);
  browser.Logout();
  EXPECT_EQ(account.FolderRowCount(), 0);
  EXPECT_TRUE(account.Tree.empty());
  EXPECT_TRUE(view.list.empty());
  EXPECT_EQ(view.bar.freeText, "0 MB");
  EXPECT_EQ(view.sizeLimit, "Please note: Size limit 0 MB per file");
  EXPECT_EQ(limits.MaxFileSize, 0);
  EXPECT_EQ(limits.FreeSpace, 0);
  EXPECT_EQ(limits.SpaceLimit, 100 * 1048576LL);
  EXPECT_EQ(account.SortColumn, 1);
}

// Five failures give five numbered lines plus one final "Cannot execute" line, which makes six.
// Exactly one error dialog is shown and only the exit action is left before terminate.
// LoadFinished still turns true, and no rows stay behind.
TEST_F(AccountBrowserTest, LoadFailureIsLoggedShownOnceAndEndsTheProgram) {
  service->failNext("getAllFolders", 5);
  auto browser = Make();
  EXPECT_FALSE(browser.LoadData());
  const auto logs = LogTexts();
  ASSERT_EQ(logs.size(), 6u);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(logs[i], "TGetDataThread.FillTempMas>getAllFolders (" + std::to_string(i + 1) +
                           "): service down");
  EXPECT_EQ(logs[5], "TGetDataThread.Execute: Cannot execute getAllFolders.");
  ASSERT_EQ(dialogs.shown().size(), 1u);
  EXPECT_EQ(dialogs.shown()[0].caption, "Unexpected error");
  EXPECT_EQ(dialogs.shown()[0].icon, DialogIcon::Error);
  EXPECT_EQ(view.events, (std::vector<std::string>{"only exit", "terminate"}));
  EXPECT_TRUE(browser.LoadFinished());
  EXPECT_EQ(account.FolderRowCount(), 0);  // nothing half-built for the next sign-in
}

// An empty folder list fails the load with its own log text, not through the retry loop.
TEST_F(AccountBrowserTest, AccountWithoutTopFolderFailsTheLoad) {
  service->folders.clear();
  auto browser = Make();
  EXPECT_FALSE(browser.LoadData());
  EXPECT_EQ(LogTexts().back(), "TGetDataThread.Execute: The account has no top folder.");
}

// Five failures leave the earlier free space (1234) untouched. The last log line carries attempt
// number 5 under the free-space thread's prefix.
TEST_F(AccountBrowserTest, FreeSpaceFailureKeepsThePreviousValue) {
  limits.FreeSpace = 1234;
  service->failNext("getFreeSpace", 5);
  Make().GetFreeSpace();
  EXPECT_EQ(limits.FreeSpace, 1234);
  EXPECT_EQ(LogTexts().back(), "TGetFreeSpaceThread.Execute (5): service down");
}

// The new folder 12 goes into the top folder's content. The sorted list then puts files before
// folders, and by name, not case first, A.txt comes before b.txt. Folder 12 gets row 4, the first
// row after the existing 0 to 3, and a tree node of its own.
TEST_F(AccountBrowserTest, UpdateDirListsSortedItemsAndAddsNewFolders) {
  auto browser = Make();
  ASSERT_TRUE(browser.LoadData());
  service->items[1].insert(service->items[1].begin() + 2, Item(12, 1, "New", true));
  view.events.clear();
  browser.UpdateDir(1);
  EXPECT_EQ(view.Captions(), (std::vector<std::string>{"A.txt", "b.txt", "Docs", "Music", "New"}));
  EXPECT_EQ(limits.CurrentFolderId, 1);
  EXPECT_EQ(account.CurrentRow, 1);
  EXPECT_TRUE(account.FolderRowInfo[1].loaded);
  EXPECT_EQ(account.RowOfFolder(12), 4);  // the next row number
  EXPECT_EQ(view.list[0].typeText, "Text File");
  EXPECT_EQ(view.list[0].imageIndex, 40);
  EXPECT_EQ(view.header, std::make_pair(0, kImageArrowUp));
  // The whole event order is checked. Buttons are disabled and the link is hidden before the
  // refill, the new node is added before the full list and tree are shown, and the buttons are
  // enabled last.
  EXPECT_EQ(view.events,
            (std::vector<std::string>{"disable", "no link", "list 1", "node New", "list 5", "tree",
                                      "select My Drennix", "expand My Drennix", "enable"}));
  EXPECT_NE(account.Tree.FindFirstNodeWithRow(4), nullptr);
}

// An unknown folder id still costs exactly one getItems call, and the browser then shows the top
// folder's four items.
TEST_F(AccountBrowserTest, UpdateDirOfAnUnknownFolderShowsTheTopFolder) {
  auto browser = Make();
  ASSERT_TRUE(browser.LoadData());
  browser.UpdateDir(424242);
  EXPECT_EQ(service->calls("getItems"), 1);
  EXPECT_EQ(limits.CurrentFolderId, 1);
  EXPECT_EQ(view.list.size(), 4u);
}

// After a good refill of four items, five failures of the second refill keep those four rows. One
// generic error dialog appears, the buttons are enabled again, and KeepTree is cleared.
TEST_F(AccountBrowserTest, UpdateDirFailureShowsThePreviousContent) {
  auto browser = Make();
  ASSERT_TRUE(browser.LoadData());
  browser.UpdateDir(1);
  service->failNext("getItems", 5);
  account.KeepTree = true;
  browser.UpdateDir(1);
  EXPECT_EQ(view.list.size(), 4u);
  EXPECT_EQ(LogTexts().back(), "TfMain.UpdateDir>ConvertToMyItem (5): service down");
  ASSERT_EQ(dialogs.shown().size(), 1u);
  EXPECT_EQ(dialogs.shown()[0].text,
            "A problem occurred during program execution. Please see logs for more details.");
  EXPECT_EQ(view.events.back(), "enable");
  EXPECT_FALSE(account.KeepTree);
}

TEST_F(AccountBrowserTest, ColumnHeaderAndSortMenuRules) {
  auto browser = Make();
  ASSERT_TRUE(browser.LoadData());
  browser.UpdateDir(1);
  service->items[1][2].size = 4096;  // not reloaded: the rows keep the loaded sizes

  // Both files are 2048 bytes, so they keep their name order in an ascending size sort, and
  // folders come after files.
  browser.ColumnClick(1);  // Size, first click: ascending
  EXPECT_EQ(view.header, std::make_pair(1, kImageArrowUp));
  EXPECT_EQ(view.Captions(), (std::vector<std::string>{"A.txt", "b.txt", "Docs", "Music"}));
  browser.ColumnClick(1);  // again: descending, folders on top
  EXPECT_EQ(view.header, std::make_pair(1, kImageArrowDown));
  // Descending reverses the whole order: folders first, Music before Docs, then the files in
  // reverse name order.
  EXPECT_EQ(view.Captions(), (std::vector<std::string>{"Music", "Docs", "b.txt", "A.txt"}));
  browser.ColumnClick(0);  // Name: ascending again
  EXPECT_EQ(view.header, std::make_pair(0, kImageArrowUp));
  EXPECT_TRUE(account.SortAscending);

  browser.ColumnClick(5);  // an icon column keeps the sort column
  EXPECT_EQ(account.SortColumn, 1);

  browser.SortMenuClick(4);  // Time from the menu: sorted by time now, SortColumn unchanged
  // Menu item 4 moves the header arrow to column 3 and checks item 4 in the menu.
  EXPECT_EQ(view.header, std::make_pair(3, kImageArrowUp));
  EXPECT_EQ(view.menu, 4);
  EXPECT_EQ(account.SortColumn, 1);
  browser.UpdateDir(1);  // the next refill sorts by SortColumn
  EXPECT_EQ(view.header, std::make_pair(0, kImageArrowUp));
}

}  // namespace
}  // namespace zd
