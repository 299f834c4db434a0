/*
 * Checks that opening a link in the browser succeeds quietly, and that when the shell refuses it
 * returns false and shows one system error box.
 */
#include <gtest/gtest.h>

#include "core/browser_launcher.h"
#include "support/fakes.h"

namespace zd {
namespace {

TEST(OpenInternetExplorer, FailureShowsTheSystemErrorBox) {
  test::TempDir dir;
  EventLog log(dir.file("errors.log"));
  test::RecordingShell shell;
  test::RecordingDialogs dialogs;
  EXPECT_TRUE(OpenInternetExplorer(shell, dialogs, log, "http://127.0.0.1:8080/terms.jsp"));
  EXPECT_TRUE(dialogs.shown().empty());
  shell.fail = true;
  EXPECT_FALSE(OpenInternetExplorer(shell, dialogs, log, "http://127.0.0.1:8080/"));
  ASSERT_EQ(dialogs.shown().size(), 1u);
  EXPECT_EQ(dialogs.shown()[0].caption, "System error");
  EXPECT_EQ(dialogs.shown()[0].text, "Error while opening browser");
  EXPECT_EQ(dialogs.shown()[0].icon, DialogIcon::Error);
  // The fake shell records a link even when it fails, so both calls are counted.
  EXPECT_EQ(shell.opened().size(), 2u);
}

}  // namespace
}  // namespace zd
