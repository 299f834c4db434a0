// "zoroduzo-cli plan": the rows of adding paths, offline, without writing any file.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "support/fakes.h"

namespace zd::test {
namespace {

struct PlanRun {
  int rc;
  std::string out;
};

// Runs the plan command through the shell with XDG_DATA_HOME pointed at home, sends stderr to
// home/stderr and gathers all of stdout. Arguments are pasted as given, so callers quote each
// path. The exit code is -1 when the process did not exit normally.
PlanRun Plan(const std::string& home, const std::string& args) {
  std::string cmd = "XDG_DATA_HOME='" + home + "' " + ZORODUZO_CLI_BIN + " plan " + args + " 2>'" +
                    home + "/stderr'";
  FILE* p = ::popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = ::pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// Rows list each folder before its contents, indented four spaces per level, and files show "-" as
// folder number. The missing path is only reported on stderr with exit code 0. The empty home
// afterwards shows that planning writes nothing under the data folder.
TEST(PlanCommand, PrintsRowsAndTotalWithoutWritingFiles) {
  TempDir dir;
  const std::string home = dir.file("home");
  std::filesystem::create_directories(home);
  WriteFile(dir.file("t/s/a.txt"), std::string(3000, 'a'));
  WriteFile(dir.file("t/b.jpg"), std::string(1024, 'b'));
  WriteFile(dir.file("c.bin"), "");

  PlanRun r =
      Plan(home, "'" + dir.file("t") + "' '" + dir.file("c.bin") + "' '" + dir.file("no") + "'");
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.out,
            "# caption\tsize\ttype\tParentNo\tLevel\tfolder number\n"
            "t\t\tFolder\t-1\t-1\t0\n"
            "    s\t\tFolder\t0\t0\t1\n"
            "        a.txt\t3 KB\tText File\t1\t1\t-\n"
            "    b.jpg\t1 KB\tJPEG Image\t0\t0\t-\n"
            "c.bin\t0 KB\tFile\t-1\t-1\t-\n"
            "TotalSize: 4 KB\n");
  EXPECT_NE(ReadFile(home + "/stderr").find("Ignored, no such file or folder: " + dir.file("no")),
            std::string::npos);
  std::filesystem::remove(home + "/stderr");
  EXPECT_TRUE(std::filesystem::is_empty(home));

  const std::string longPath = dir.file(std::string(250, 'x'));
  WriteFile(longPath, "x");
  // A path the tool finds too long fails the run with exit code 1 and is named on stderr.
  r = Plan(home, "'" + longPath + "'");
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(ReadFile(home + "/stderr").find("Path too long"), std::string::npos);
  EXPECT_NE(ReadFile(home + "/stderr").find(longPath), std::string::npos);
}

}  // namespace
}  // namespace zd::test
