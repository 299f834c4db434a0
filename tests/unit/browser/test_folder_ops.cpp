// Name check, duplicate checks, delete collection and the four operations' service calls.
#include "browser/folder_ops.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fake_ops_service.h"
#include "browser/login_thread.h"
#include "support/fakes.h"

namespace zd {
namespace {

using test::FakeOpsService;
// A script step equal to this marker makes the fake throw ServiceError("connection reset") instead
// of answering.
const std::string R = FakeOpsService::kRaise;

// The refusal text expected for every forbidden character below.
const std::string kForbiddenText =
    "File or folder name cannot contain any of the following characters:\n\r \\ / : * ? \" < > |";

// An empty name and a single space are refused as empty, but two spaces pass. Non-ASCII bytes
// pass, and a forbidden character is still found after them.
TEST(NameCheck, Cases) {
  const struct {
    const char* label;
    std::string name;
    const char* refusal;  // nullptr: accepted
  } cases[] = {
      {"empty", "", kEmptyNameText},
      {"one space", " ", kEmptyNameText},
      {"two spaces", "  ", nullptr},
      {"leading and trailing spaces", " a ", nullptr},
      {"dots", "..", nullptr},
      {"ordinary", "Holiday 2024.jpg", nullptr},
      {"non-ASCII", "Fotos \xC3\xA4\xC3\xB6\xC3\xBC \xE6\x97\xA5\xE6\x9C\xAC", nullptr},
      {"backslash", "a\\b", kForbiddenText.c_str()},
      {"slash", "a/b", kForbiddenText.c_str()},
      {"colon", "c:", kForbiddenText.c_str()},
      {"star", "*", kForbiddenText.c_str()},
      {"question mark", "why?", kForbiddenText.c_str()},
      {"double quote", "\"q\"", kForbiddenText.c_str()},
      {"less than", "<a", kForbiddenText.c_str()},
      {"greater than", "a>", kForbiddenText.c_str()},
      {"bar", "a|b", kForbiddenText.c_str()},
      {"forbidden after non-ASCII", "\xC3\xA4?", kForbiddenText.c_str()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto m = CheckName(c.name);
    if (!c.refusal) {
      EXPECT_FALSE(m.has_value());
      continue;
    }
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->caption, "Unallowed name");
    EXPECT_EQ(m->text, c.refusal);
    EXPECT_EQ(m->icon, DialogIcon::Error);
  }
}

// childRow 5 marks a folder and -1 a file, the way the row items do.
MyAccountItem Mine(const std::string& name, bool dir, int64_t id = 1) {
  MyAccountItem m;
  m.name = name;
  m.directory = dir;
  m.id = id;
  m.childRow = dir ? 5 : -1;
  return m;
}

// Only folders block a new folder's name. Case is folded for A to Z only, and a name that merely
// starts the same (PHOTOS2) is no match.
TEST(DuplicateCheck, Create) {
  const MyArrayOf_tns1_AccountItem row = {Mine("photos", false), Mine("PHOTOS2", true),
                                          Mine("\xC3\x84rger", true)};
  const struct {
    const char* label;
    MyArrayOf_tns1_AccountItem row;
    std::string name;
    bool refused;
  } cases[] = {
      {"a file of that name does not count", {Mine("photos", false)}, "Photos", false},
      {"a folder in other letter case", {Mine("PHOTOS", true)}, "Photos", true},
      {"same name", {Mine("Photos", true)}, "Photos", true},
      {"only A to Z ignore case", {Mine("\xC3\x84rger", true)}, "\xC3\xA4rger", false},
      {"empty folder", {}, "Photos", false},
      {"a longer name", row, "photos", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto m = CheckCreateDuplicate(c.row, c.name);
    EXPECT_EQ(m.has_value(), c.refused);
    if (m) {
      EXPECT_EQ(*m, (OpMessage{"Folder creation error", kFolderExistsText}));
    }
  }
}

// A rename is refused only by an item of the same kind. The refusal's caption and text depend on
// whether the item is a folder or a file.
TEST(DuplicateCheck, Rename) {
  const MyArrayOf_tns1_AccountItem row = {Mine("a.txt", false), Mine("Docs", true),
                                          Mine("report", false)};
  const struct {
    const char* label;
    std::string name;
    bool isFolder;
    std::optional<OpMessage> refusal;
  } cases[] = {
      {"the file itself in other case", "A.TXT", false,
       OpMessage{"Cannot rename the file", kFileExistsText}},
      {"a folder to a file's name", "report", true, std::nullopt},
      {"a file to a folder's name", "docs", false, std::nullopt},
      {"a folder to a folder's name", "DOCS", true,
       OpMessage{"Cannot rename the folder", kFolderExistsText}},
      {"a free name", "b.txt", false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(CheckRenameDuplicate(row, c.name, c.isFolder), c.refusal);
  }
}

// childRow 3 marks a folder and -1 a file, and every entry carries its tag.
ListEntry Entry(int64_t id, bool folder) {
  ListEntry e;
  e.caption = "item" + std::to_string(id);
  e.id = id;
  e.childRow = folder ? 3 : -1;
  e.hasTag = true;
  return e;
}

// The start item comes first, then the selected rows after it in list order. In each DeleteItem
// the flag is true for files, as the Delete tests below show, where {1, true} calls deleteFile(1).
TEST(DeleteItems, StartThenSelectedAfterIt) {
  const std::vector<ListEntry> list = {Entry(10, true), Entry(11, false), Entry(12, false),
                                       Entry(13, true)};
  const struct {
    const char* label;
    std::vector<int> selected;
    int start;
    std::vector<DeleteItem> expected;
  } cases[] = {
      {"first selected and the rest", {3, 1, 2}, 1, {{11, true}, {12, true}, {13, false}}},
      {"selected before the start are left out", {0, 2}, 2, {{12, true}}},
      {"a start that is not selected (icon column)", {3}, 0, {{10, false}, {13, false}}},
      {"nothing selected, no start", {}, -1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(CollectDeleteItems(list, c.selected, c.start), c.expected);
  }
  // A list that is being refreshed yields nothing to delete, even with row 0 selected as the
  // start.
  std::vector<ListEntry> refreshing = ListInRefresh();
  EXPECT_TRUE(CollectDeleteItems(refreshing, {0}, 0).empty());
}

// Every FolderOps is built from the same session, proxy, log and clock. Table-driven tests swap in
// a fresh fake per case so scripts and recorded calls do not carry over, while the log file is
// shared.
class FolderOpsTest : public ::testing::Test {
 protected:
  FolderOpsTest() : log(dir.file("errors.log"), &clock) {
    service = std::make_shared<FakeOpsService>();
    proxy.replace(service);
    session.setCredentials("user@example.com", "md5:00");
  }
  FolderOps Ops() { return FolderOps({session, proxy, log, clock}); }
  std::vector<std::string> LogTexts() {
    std::vector<std::string> out;
    // With no failure logged yet, the log file may not exist, and this then gives an empty list.
    if (!std::filesystem::exists(dir.file("errors.log"))) return out;
    for (const auto& r : log.ReadAll()) out.push_back(r.LogText);
    return out;
  }
  // Builds the expected retry lines "prefix (i): message" for attempts from..to.
  static std::vector<std::string> Numbered(const std::string& prefix, int from, int to,
                                           const std::string& message = "connection reset") {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i)
      out.push_back(prefix + " (" + std::to_string(i) + "): " + message);
    return out;
  }

  test::TempDir dir;
  test::FakeClock clock;
  EventLog log;
  std::shared_ptr<FakeOpsService> service;
  ServiceProxyHolder proxy;
  SessionState session;
};

const OpMessage kUnexpected{"Unexpected error",
                            "A problem occurred during program execution. Please see logs for "
                            "more details."};

// An answer of "false" is a refusal. A raised call is retried. When a raise is followed by
// "false", the result is still Done, because the earlier attempt may have created the folder. Five
// raises fail after exactly five calls.
TEST_F(FolderOpsTest, CreateFolder) {
  const struct {
    const char* label;
    std::vector<std::string> answers;
    OpStatus status;
    std::optional<OpMessage> message;
    int calls;
  } cases[] = {
      {"created", {"true"}, OpStatus::Done, std::nullopt, 1},
      {"refused",
       {"false"},
       OpStatus::Refused,
       OpMessage{"Folder creation error", "Folder creation has been failed"},
       1},
      {"raised twice, then created", {R, R, "true"}, OpStatus::Done, std::nullopt, 3},
      {"answer lost, then the name is taken: it is ours",
       {R, "false"},
       OpStatus::Done,
       std::nullopt,
       2},
      {"five raised calls", {R, R, R, R, R}, OpStatus::Failed, kUnexpected, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto fresh = std::make_shared<FakeOpsService>();
    proxy.replace(fresh);
    fresh->script("creatNewFolder", c.answers);
    // A null token means the waits between attempts cannot be cancelled.
    const OpResult r = Ops().CreateFolder(42, "Fotos \xC3\xA4", nullptr);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.message, c.message);
    ASSERT_EQ(int(fresh->calls().size()), c.calls);
    // The target folder and the UTF-8 name go out unchanged at every attempt.
    for (const auto& call : fresh->calls()) EXPECT_EQ(call, "creatNewFolder(42,Fotos \xC3\xA4)");
  }
}

TEST_F(FolderOpsTest, CreateFailureLogsEveryAttemptAndWaitsBetweenThem) {
  service->script("creatNewFolder", {R, R, R, R, R});
  EXPECT_EQ(Ops().CreateFolder(1, "x").status, OpStatus::Failed);
  EXPECT_EQ(LogTexts(), Numbered("TNewFolderThread.Execute", 1, 5));
  // Five attempts wait only between attempts, which gives four 10000 sleeps and none after the
  // last.
  EXPECT_EQ(clock.sleeps(), (std::vector<int64_t>(4, 10000)));
}

TEST_F(FolderOpsTest, Rename) {
  const struct {
    const char* label;
    bool isFolder;
    std::vector<std::string> answers;
    OpStatus status;
    std::vector<std::string> calls;
    std::vector<std::string> logs;
  } cases[] = {
      {"a file", false, {}, OpStatus::Done, {"renameFile(7,b.txt)"}, {}},
      {"a folder after a failure",
       true,
       {R},
       OpStatus::Done,
       {"renameFolder(7,b.txt)", "renameFolder(7,b.txt)"},
       Numbered("TRenameThread.Execute", 1, 1)},
      {"five failures",
       false,
       {R, R, R, R, R},
       OpStatus::Failed,
       std::vector<std::string>(5, "renameFile(7,b.txt)"),
       Numbered("TRenameThread.Execute", 1, 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto fresh = std::make_shared<FakeOpsService>();
    proxy.replace(fresh);
    // The log file is shared across cases, so only the lines added by this case are compared.
    const size_t logsBefore = LogTexts().size();
    fresh->script(c.isFolder ? "renameFolder" : "renameFile", c.answers);
    const OpResult r = Ops().Rename(7, c.isFolder, "b.txt");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.message,
              c.status == OpStatus::Done ? std::nullopt : std::optional<OpMessage>(kUnexpected));
    EXPECT_EQ(fresh->calls(), c.calls);
    const auto logs = LogTexts();
    EXPECT_EQ(std::vector<std::string>(logs.begin() + long(logsBefore), logs.end()), c.logs);
  }
}

// The folder item fails five times and is given up, and deleting goes on with item 3. Only item 2
// is reported, and the message counts one item; NotDeletedText uses the plural for 3.
TEST_F(FolderOpsTest, DeleteGoesOnAfterAnItemThatFailsFiveTimes) {
  service->script("deleteFolder", {R, R, R, R, R});
  const DeleteResult r = Ops().Delete({{1, true}, {2, false}, {3, true}});
  EXPECT_EQ(service->calls(),
            (std::vector<std::string>{"deleteFile(1)", "deleteFolder(2)", "deleteFolder(2)",
                                      "deleteFolder(2)", "deleteFolder(2)", "deleteFolder(2)",
                                      "deleteFile(3)"}));
  EXPECT_EQ(r.notDeleted, (std::vector<DeleteItem>{{2, false}}));
  EXPECT_EQ(LogTexts(), Numbered("TDeleteFileFolderThread.Execute", 1, 5));
  EXPECT_EQ(r.message, (OpMessage{"Cannot delete file or folder",
                                  "1 item could not be deleted. Please see logs for more "
                                  "details."}));
  EXPECT_EQ(NotDeletedText(3), "3 items could not be deleted. Please see logs for more details.");
}

// Attempt numbers restart for each item. Item 1 fails twice and succeeds on its third try, and
// item 2 fails once, then succeeds on the empty fallback, so the log reads (1), (2), (1).
TEST_F(FolderOpsTest, DeleteCountsAttemptsFromOneForEveryItem) {
  service->script("deleteFile", {R, R, "", R});
  const DeleteResult r = Ops().Delete({{1, true}, {2, true}});
  EXPECT_TRUE(r.notDeleted.empty());
  EXPECT_FALSE(r.message.has_value());
  auto expected = Numbered("TDeleteFileFolderThread.Execute", 1, 2);
  expected.push_back("TDeleteFileFolderThread.Execute (1): connection reset");
  EXPECT_EQ(LogTexts(), expected);
}

// An empty answer means done. A non-empty answer is a refusal whose text becomes the message and
// is logged under its own format with the attempt number. Five raised calls fail with a generic
// paste message.
TEST_F(FolderOpsTest, Paste) {
  const struct {
    const char* label;
    std::vector<std::string> answers;
    OpStatus status;
    std::optional<OpMessage> message;
    std::vector<std::string> logs;
  } cases[] = {
      {"empty answer", {""}, OpStatus::Done, std::nullopt, {}},
      {"refused with a text after a raised call",
       {R, "Folder 'A' cannot be pasted into itself or its subfolder."},
       OpStatus::Refused,
       OpMessage{"Cannot paste file or folder",
                 "Folder 'A' cannot be pasted into itself or its subfolder."},
       {"TPasteFileFolderThread.Execute (1): connection reset",
        "TPasteFileFolderThread.Execute > web.pasteFilesDirs (2): Folder 'A' cannot be pasted "
        "into itself or its subfolder."}},
      {"five raised calls",
       {R, R, R, R, R},
       OpStatus::Failed,
       OpMessage{"Cannot paste file or folder",
                 "Cannot paste file or folder. Please see logs for more details."},
       Numbered("TPasteFileFolderThread.Execute", 1, 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto fresh = std::make_shared<FakeOpsService>();
    proxy.replace(fresh);
    const size_t logsBefore = LogTexts().size();
    fresh->script("pasteFilesDirs", c.answers);
    // The first four fields go out as target 9, copy, files [1,2] and dirs [3], as the recorded
    // call shows.
    PasteRequest req{9, true, {1, 2}, {3}, 4};
    const PasteResult r = Ops().Paste(req);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(fresh->calls().front(), "pasteFilesDirs(9,copy,[1,2],[3])");
    const auto logs = LogTexts();
    EXPECT_EQ(std::vector<std::string>(logs.begin() + long(logsBefore), logs.end()), c.logs);
  }
}

// With the token already cancelled, create, delete and paste all end as cancelled and show no
// message.
TEST_F(FolderOpsTest, ACancelledWaitEndsTheOperationWithoutAMessage) {
  CancelToken token;
  token.cancel();
  service->script("creatNewFolder", {R});
  EXPECT_EQ(Ops().CreateFolder(1, "x", &token).status, OpStatus::Cancelled);
  const DeleteResult d = Ops().Delete({{1, true}, {2, true}}, &token);
  EXPECT_TRUE(d.cancelled);
  EXPECT_FALSE(d.message.has_value());
  EXPECT_EQ(Ops().Paste({1, false, {2}, {}, 3}, &token).status, OpStatus::Cancelled);
}

// Refused and cancelled pastes plan nothing (the default value), and a failed paste sets only the
// last flag. Moves list folder S to refresh, plus T when T is not the current folder, while copies
// list none. The first flag is set only when files were moved.
TEST(PasteFollowUpPlan, Cases) {
  // S is the folder the items come from, and T is the paste target.
  const int64_t S = 20, T = 30;
  const struct {
    const char* label;
    PasteRequest request;
    OpStatus status;
    bool cutPending;
    int64_t current;
    PasteFollowUp expected;
  } cases[] = {
      {"cut files in S, paste in T (current)",
       {T, false, {1, 2}, {}, S},
       OpStatus::Done,
       true,
       T,
       {true, {S}, true, true}},
      {"drag files from S onto T",
       {T, false, {1}, {}, S},
       OpStatus::Done,
       false,
       S,
       {true, {T, S}, true, false}},
      {"drag a folder onto T",
       {T, false, {}, {5}, S},
       OpStatus::Done,
       false,
       S,
       {false, {T, S}, true, false}},
      {"copy files into the current folder",
       {T, true, {1}, {}, S},
       OpStatus::Done,
       false,
       T,
       {true, {}, false, true}},
      {"copy a folder", {T, true, {}, {5}, S}, OpStatus::Done, false, T, {false, {}, false, true}},
      {"refused", {T, false, {1}, {}, S}, OpStatus::Refused, true, T, {}},
      {"five raised calls refresh only",
       {T, false, {1}, {}, S},
       OpStatus::Failed,
       true,
       T,
       {false, {}, false, true}},
      {"cancelled", {T, false, {1}, {}, S}, OpStatus::Cancelled, true, T, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(PlanPasteFollowUp(c.request, c.status, c.cutPending, c.current), c.expected);
  }
}

}  // namespace
}  // namespace zd
