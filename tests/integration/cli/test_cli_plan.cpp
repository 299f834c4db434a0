// "zoroduzo-cli plan": the rows of adding paths, offline, without writing any file.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/cli_runner.h"
#include "support/fakes.h"

namespace zd::test {
namespace {

// Builds the argument list "plan" followed by the given paths and runs the CLI once with `home` as
// its home directory; each call starts a fresh run, so the second plan in the test sees nothing
// from the first.
CliResult Plan(const std::string& home, const std::vector<std::string>& paths) {
  std::vector<std::string> args = {"plan"};
  args.insert(args.end(), paths.begin(), paths.end());
  return CliRunner{home}.run(args);
}

TEST(PlanCommand, PrintsRowsAndTotalWithoutWritingFiles) {
  TempDir dir;
  const std::string home = dir.file("home");
  std::filesystem::create_directories(home);
  WriteFile(dir.file("t/s/a.txt"), std::string(3000, 'a'));
  WriteFile(dir.file("t/b.jpg"), std::string(1024, 'b'));
  WriteFile(dir.file("c.bin"), "");

  // The missing path "no" is only reported on stderr and skipped; the other two paths are still
  // planned and the exit code stays 0.
  CliResult r = Plan(home, {dir.file("t"), dir.file("c.bin"), dir.file("no")});
  EXPECT_EQ(r.exitCode, 0);
  // Sizes are whole KB: 3000 bytes shows as 3 KB, 1024 as 1 KB, the empty c.bin as 0 KB, and the
  // 4024-byte total as 4 KB. Nested rows are indented four spaces per level, and folders have an
  // empty size.
  EXPECT_EQ(r.out,
            "# caption\tsize\ttype\tParentNo\tLevel\tfolder number\n"
            "t\t\tFolder\t-1\t-1\t0\n"
            "    s\t\tFolder\t0\t0\t1\n"
            "        a.txt\t3 KB\tText File\t1\t1\t-\n"
            "    b.jpg\t1 KB\tJPEG Image\t0\t0\t-\n"
            "c.bin\t0 KB\tFile\t-1\t-1\t-\n"
            "TotalSize: 4 KB\n");
  EXPECT_NE(r.err.find("Ignored, no such file or folder: " + dir.file("no")), std::string::npos);
  // An empty home directory shows that planning wrote no file there.
  EXPECT_TRUE(std::filesystem::is_empty(home));

  // A 250-character file name makes the path too long for the CLI, which then exits with 1 and
  // names the path.
  const std::string longPath = dir.file(std::string(250, 'x'));
  WriteFile(longPath, "x");
  r = Plan(home, {longPath});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Path too long"), std::string::npos);
  EXPECT_NE(r.err.find(longPath), std::string::npos);
}

}  // namespace
}  // namespace zd::test
