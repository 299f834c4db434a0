// The licence file: where it is looked for, and the message when it is not there.
#include <gtest/gtest.h>

#include "core/license_file.h"
#include "support/fakes.h"

namespace zd {
namespace {

TEST(License, InstalledShareFolderComesBeforeTheSourceTree) {
  test::TempDir dir;
  test::WriteFile(dir.file("prefix/share/zoroduzo/License.txt"), "MIT");
  test::WriteFile(dir.file("src/License.txt"), "MIT");
  test::WriteFile(dir.file("prefix/bin/zoroduzo"), "");
  const auto candidates = LicenseCandidates(dir.file("prefix/bin/zoroduzo"), dir.file("src"));
  EXPECT_EQ(FindLicenseFile(candidates), dir.file("prefix/share/zoroduzo/License.txt"));
  // A build run in place: no share folder next to it, the source tree has the file.
  EXPECT_EQ(FindLicenseFile(LicenseCandidates(dir.file("build/app/zoroduzo"), dir.file("src"))),
            dir.file("src/License.txt"));
}

TEST(License, FoundIsOpenedMissingOrRefusedShowsTheFileError) {
  test::TempDir dir;
  EventLog log(dir.file("errors.log"));
  test::RecordingShell shell;
  test::RecordingDialogs dialogs;
  test::WriteFile(dir.file("src/License.txt"), "MIT");
  EXPECT_TRUE(OpenLicense(shell, dialogs, log, LicenseCandidates("", dir.file("src"))));
  ASSERT_EQ(shell.opened().size(), 1u);
  EXPECT_EQ(shell.opened()[0], dir.file("src/License.txt"));
  EXPECT_TRUE(dialogs.shown().empty());

  EXPECT_FALSE(OpenLicense(shell, dialogs, log, LicenseCandidates("/nowhere/bin/x", "/nowhere")));
  EXPECT_EQ(shell.opened().size(), 1u);  // nothing to open
  shell.fail = true;
  EXPECT_FALSE(OpenLicense(shell, dialogs, log, LicenseCandidates("", dir.file("src"))));
  ASSERT_EQ(dialogs.shown().size(), 2u);
  for (const auto& box : dialogs.shown()) {
    EXPECT_EQ(box.caption, "File error");
    EXPECT_EQ(box.text, "Error while opening License.txt");
    EXPECT_EQ(box.icon, DialogIcon::Error);
  }
}

}  // namespace
}  // namespace zd
