// zoroduzo-cli mkdir, rename, rm, cp and mv against the reference service, as a user runs them.
#include <gtest/gtest.h>

#include "support/cli_runner.h"
#include "support/fakes.h"
#include "support/refservice_fixture.h"

namespace zd {
namespace {

// Each test starts with the demo account populated with three files and a remembered sign-in, so
// later commands need no password on standard input.
class CliOpsTest : public ::testing::Test {
 protected:
  CliOpsTest() {
    rs.admin("/admin/populate?login=demo@example.com&files=3");
    const test::CliResult r = Run({"login", "demo@example.com", "--remember"}, "demo\n");
    // EXPECT rather than ASSERT, because fatal gtest assertions cannot be used in a constructor.
    EXPECT_EQ(r.exitCode, 0) << r.err;
  }
  // Runs the program with `input` on standard input (never a terminal here).
  test::CliResult Run(const std::vector<std::string>& args, const std::string& input = "") {
    return test::CliRunner{home.path(), rs.url()}.run(args, input);
  }
  // The admin request throws when no item has that path, and any exception is taken to mean the
  // item is absent.
  bool Exists(const std::string& path) {
    try {
      rs.admin("/admin/item?login=demo@example.com&path=" + path);
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }

  test::RefService rs;
  test::TempDir home;
};

// The steps run in order on one account, and each depends on what earlier steps created, renamed,
// copied or moved.
TEST_F(CliOpsTest, CommandsInOrder) {
  const std::string forbidden =
      "Unallowed name: File or folder name cannot contain any of the following characters:\n"
      " \\ / : * ? \" < > |\n";
  const std::string uber = "\xC3\xBC" "ber.txt";  // a non-ASCII name
  const struct {
    const char* label;
    std::vector<std::string> args;
    int code;
    std::string out;  // the whole standard output
    std::string err;  // a part of standard error
  } steps[] = {
      {"create", {"mkdir", "/A"}, 0, "Created folder /A\n", ""},
      {"create below, without the leading slash", {"mkdir", "A/Sub"}, 0,
       "Created folder /A/Sub\n", ""},
      {"duplicate in other case", {"mkdir", "/a"}, 1, "",
       "Folder creation error: You already have folder with such name, you should enter unique "
       "name!"},
      {"a file of that name does not count", {"mkdir", "/file1.txt"}, 0,
       "Created folder /file1.txt\n", ""},
      {"forbidden character", {"mkdir", "/B?"}, 1, "", forbidden},
      {"one space", {"mkdir", "/ "}, 1, "", "Unallowed name: File or folder name cannot be empty."},
      {"unknown parent", {"mkdir", "/missing/X"}, 1, "", "No such folder: /missing"},
      {"rename onto itself in other case", {"rename", "/A/Sub", "SUB"}, 1, "",
       "Cannot rename the folder: You already have folder with such name"},
      {"a file and a folder of one name", {"rename", "/file1.txt", "x"}, 1, "",
       "Ambiguous path: 2 items are named /file1.txt"},
      {"rename a file to non-ASCII",
       {"rename", "/file2.txt", uber},
       0,
       "Renamed /file2.txt to " + uber + "\n",
       ""},
      {"copy", {"cp", "/" + uber, "/file3.txt", "/A"}, 0, "Copied 2 items to /A\n", ""},
      {"copy again: refused by the service", {"cp", "/file3.txt", "/A"}, 1, "",
       "Cannot paste file or folder: 'file3.txt' already exists in the target folder.\n"},
      {"move a folder into itself", {"mv", "/A", "/A/Sub"}, 1, "",
       "Cannot paste file or folder: Folder 'A' cannot be pasted into itself or its "
       "subfolder.\n"},
      {"move", {"mv", "/file3.txt", "/A/Sub"}, 0, "Moved 1 item to /A/Sub\n", ""},
      {"delete without an answer", {"rm", "/A/file3.txt"}, 1, "",
       "Moving to the Recycle Bin: Are you sure you want to move selected files/folders to the "
       "Recycle Bin?\nNothing deleted.\n"},
      {"delete", {"rm", "/A/file3.txt", "/" + uber, "--yes"}, 0, "Deleted 2 items\n", ""},
      {"delete the top folder", {"rm", "/", "--yes"}, 1, "", "The top folder cannot be deleted."},
      {"unknown item", {"rm", "/nothing", "--yes"}, 1, "", "No such file or folder: /nothing"},
      {"usage", {"mv", "/A"}, 2, "", "usage: zoroduzo-cli mv PATH... TO-FOLDER"},
  };
  // A step with an empty err matches any standard error, since find("") returns 0.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.label);
    const test::CliResult r = Run(s.args);
    EXPECT_EQ(r.exitCode, s.code) << r.err;
    EXPECT_EQ(r.out, s.out);
    EXPECT_NE(r.err.find(s.err), std::string::npos) << r.err;
  }
  // Moved from the root by the "move" step, after the copy into /A.
  EXPECT_TRUE(Exists("/A/Sub/file3.txt"));
  // %C3%BC is the percent-encoded form of the first two bytes of the non-ASCII name. This is the
  // copy made by "copy".
  EXPECT_TRUE(Exists("/A/%C3%BCber.txt"));
  // The renamed original at the root was removed by the second "delete" step.
  EXPECT_FALSE(Exists("/%C3%BCber.txt"));
  EXPECT_FALSE(Exists("/file3.txt"));
  // The copy in /A was removed by the second "delete" step. The earlier attempt without --yes
  // deleted nothing.
  EXPECT_FALSE(Exists("/A/file3.txt"));
  EXPECT_TRUE(Exists("/file1.txt"));  // the folder of that name
}

}  // namespace
}  // namespace zd
