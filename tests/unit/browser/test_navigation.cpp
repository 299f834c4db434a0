// Navigation: the history of opened folders, the unfinished-upload question and links.
#include <gtest/gtest.h>

#include "browser/navigation.h"
#include "core/event_log.h"
#include "support/fakes.h"

namespace zd {
namespace {

// A step of a history scenario: select a row, or press Back / Forward.
struct Step {
  // SkipRecord calls SkipNextRecord, so the next selection is not added to the history.
  enum Kind { Select, Back, Forward, SkipRecord } kind;
  int32_t row = 0;
};
struct HistoryCase {
  const char* name;
  std::vector<Step> steps;
  // Expected history rows, the expected position in them, and whether Back and Forward are
  // enabled.
  std::vector<int32_t> nodes;
  int32_t pos;
  bool canBack, canForward;
};

class HistoryTest : public testing::TestWithParam<HistoryCase> {};

// Back and Forward only return a row. The test then selects that row, as the view would, and
// Navigation keeps its position. For example, in "BackThenAnotherFolderDropsTheEntriesAhead", 1,
// 2, 3 puts the position at 2, two Backs move it to 0, and selecting 4 drops 2 and 3, which leaves
// {1, 4} at position 1.
TEST_P(HistoryTest, Steps) {
  const HistoryCase& c = GetParam();
  Navigation nav;
  nav.Reset();
  for (const Step& s : c.steps) {
    switch (s.kind) {
      case Step::Select: nav.Selected(s.row); break;
      case Step::SkipRecord: nav.SkipNextRecord(); break;
      case Step::Back:
        if (auto r = nav.Back()) nav.Selected(*r);
        break;
      case Step::Forward:
        if (auto r = nav.Forward()) nav.Selected(*r);
        break;
    }
  }
  EXPECT_EQ(nav.HistoryNodes, c.nodes);
  EXPECT_EQ(nav.HistoryPos, c.pos);
  EXPECT_EQ(nav.CanBack(), c.canBack);
  EXPECT_EQ(nav.CanForward(), c.canForward);
  // Every scenario ends with recording switched back on, including one where SkipRecord was used.
  EXPECT_TRUE(nav.RecordHistory);
}

using S = Step;
INSTANTIATE_TEST_SUITE_P(
    Navigation, HistoryTest,
    testing::Values(
        HistoryCase{"Empty", {}, {}, -1, false, false},
        HistoryCase{"RootIsRecorded", {{S::Select, 1}}, {1}, 0, false, false},
        HistoryCase{"OpenAThenB", {{S::Select, 2}, {S::Select, 3}}, {2, 3}, 1, true, false},
        HistoryCase{"BackSelectsAAndEnablesForward",
                    {{S::Select, 2}, {S::Select, 3}, {S::Back}}, {2, 3}, 0, false, true},
        HistoryCase{"ForwardAgain",
                    {{S::Select, 2}, {S::Select, 3}, {S::Back}, {S::Forward}}, {2, 3}, 1, true,
                    false},
        HistoryCase{"BackThenAnotherFolderDropsTheEntriesAhead",
                    {{S::Select, 1}, {S::Select, 2}, {S::Select, 3}, {S::Back}, {S::Back},
                     {S::Select, 4}},
                    {1, 4}, 1, true, false},
        HistoryCase{"BackAtTheStartDoesNothing", {{S::Select, 1}, {S::Back}}, {1}, 0, false, false},
        HistoryCase{"ReselectionAfterAReloadIsNotRecorded",
                    {{S::Select, 1}, {S::Select, 2}, {S::SkipRecord}, {S::Select, 2}}, {1, 2}, 1,
                    true, false},
        HistoryCase{"TheSameFolderTwiceIsOneEntry", {{S::Select, 5}, {S::Select, 5}}, {5}, 0,
                    false, false}),
    [](const testing::TestParamInfo<HistoryCase>& i) { return std::string(i.param.name); });

// Reset also drops a pending SkipNextRecord, so the next selection is recorded.
TEST(Navigation, ResetEmptiesTheHistoryAndRecordsTheNextSelection) {
  Navigation nav;
  nav.Selected(1);
  nav.Selected(2);
  nav.SkipNextRecord();
  nav.Reset();
  EXPECT_TRUE(nav.HistoryNodes.empty());
  EXPECT_EQ(nav.HistoryPos, -1);
  nav.Selected(1);
  EXPECT_EQ(nav.HistoryNodes, std::vector<int32_t>{1});
}

struct QuestionCase {
  const char* name;
  bool unfinished;
  DialogResult answer;
  bool allowed;
  // How many times the cancel callback ran, and how many boxes were shown.
  int cancelled;
  size_t boxes;
};
class QuestionTest : public testing::TestWithParam<QuestionCase> {};

TEST_P(QuestionTest, Answer) {
  const QuestionCase& c = GetParam();
  test::RecordingDialogs dialogs;
  dialogs.answer(c.answer);
  int cancelled = 0;
  // The callback runs only when the user answers Yes to the unfinished-upload question. When
  // nothing is unfinished, no box is shown and leaving is allowed.
  EXPECT_EQ(ConfirmLeaveUnfinishedUpload(dialogs, c.unfinished, [&] { ++cancelled; }), c.allowed);
  EXPECT_EQ(cancelled, c.cancelled);
  ASSERT_EQ(dialogs.shown().size(), c.boxes);
  if (c.boxes) {
    EXPECT_EQ(dialogs.shown()[0].caption, "Resume uploading");
    EXPECT_EQ(dialogs.shown()[0].text,
              "The last upload process was not completed. It will be impossible to resume "
              "uploading after that. \n\rWould you like to continue?");
    EXPECT_EQ(dialogs.shown()[0].buttons, DialogButtons::YesNo);
    EXPECT_EQ(dialogs.shown()[0].icon, DialogIcon::Question);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Navigation, QuestionTest,
    testing::Values(QuestionCase{"NothingUnfinished", false, DialogResult::No, true, 0, 0},
                    QuestionCase{"YesGivesTheUploadUp", true, DialogResult::Yes, true, 1, 1},
                    QuestionCase{"NoKeepsTheFolder", true, DialogResult::No, false, 0, 1}),
    [](const testing::TestParamInfo<QuestionCase>& i) { return std::string(i.param.name); });

// The question is needed only when the first argument is false and the other two are true.
TEST(Navigation, TheTreeAsksOnlyOutsideStartUpAndRebuilds) {
  EXPECT_TRUE(TreeChangeNeedsQuestion(false, true, true));
  EXPECT_FALSE(TreeChangeNeedsQuestion(true, true, true));    // starting up
  EXPECT_FALSE(TreeChangeNeedsQuestion(false, true, false));  // the tree is being rebuilt
  EXPECT_FALSE(TreeChangeNeedsQuestion(false, false, true));
}

// Rows are searched by id. A folder and a missing id both give no link, so another entry's link is
// never returned.
TEST(Navigation, ALinkIsLookedUpByTheEntrysOwnId) {
  MyArrayOf_tns1_AccountItem row(3);
  row[0] = {.date = "", .directory = false, .id = 10, .name = "a", .downloadLink = "http://x/10"};
  row[1] = {.date = "", .directory = true, .id = 11, .name = "d", .downloadLink = "http://x/11"};
  row[2] = {.date = "", .directory = false, .id = 12, .name = "b", .downloadLink = "http://x/12"};
  EXPECT_EQ(DownloadLinkOf(row, 12), "http://x/12");
  EXPECT_EQ(DownloadLinkOf(row, 11), std::nullopt);  // a folder has no download page
  EXPECT_EQ(DownloadLinkOf(row, 99), std::nullopt);  // no fall-back to another file's link
}

struct LinkCase {
  const char* name;
  const char* link;
  bool web;
};
class WebLinkTest : public testing::TestWithParam<LinkCase> {};

// Accepted links are http or https in any letter case, with a host and with no spaces or line
// breaks. Empty strings, paths, and file, javascript and ftp links are rejected.
TEST_P(WebLinkTest, Kind) { EXPECT_EQ(IsWebLink(GetParam().link), GetParam().web); }

INSTANTIATE_TEST_SUITE_P(
    Navigation, WebLinkTest,
    testing::Values(LinkCase{"Http", "http://127.0.0.1:8080/download?id=5", true},
                    LinkCase{"HttpsUpperCase", "HTTPS://files.example/d/5", true},
                    LinkCase{"Empty", "", false}, LinkCase{"LocalPath", "/etc/passwd", false},
                    LinkCase{"FileUrl", "file:///etc/passwd", false},
                    LinkCase{"Javascript", "javascript:alert(1)", false},
                    LinkCase{"NoHost", "http:///x", false},
                    LinkCase{"SchemeOnly", "https://", false},
                    LinkCase{"SpaceInside", "http://a b/", false},
                    LinkCase{"LineBreak", "http://a/\n--x", false},
                    LinkCase{"OtherScheme", "ftp://a/", false}),
    [](const testing::TestParamInfo<LinkCase>& i) { return std::string(i.param.name); });

// A link that is not a web link returns false. It shows one system-error box and never reaches the
// shell. A web link is passed to the shell unchanged.
TEST(Navigation, ANonWebLinkIsRefusedAndNeverHandedToTheDesktop) {
  test::RecordingDialogs dialogs;
  test::RecordingShell shell;
  test::TempDir dir;
  EventLog log(dir.file("errors.log"));
  EXPECT_FALSE(OpenDownloadLink(shell, dialogs, log, "file:///home/user/secret"));
  EXPECT_TRUE(shell.opened().empty());
  ASSERT_EQ(dialogs.shown().size(), 1u);
  EXPECT_EQ(dialogs.shown()[0].caption, "System error");
  EXPECT_EQ(dialogs.shown()[0].text, "Error while opening browser");
  EXPECT_TRUE(OpenDownloadLink(shell, dialogs, log, "http://127.0.0.1/download?id=1"));
  EXPECT_EQ(shell.opened(), std::vector<std::string>{"http://127.0.0.1/download?id=1"});
}

}  // namespace
}  // namespace zd
