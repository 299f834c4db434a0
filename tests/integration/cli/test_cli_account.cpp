// The account commands of zoroduzo-cli, run as a user would, against the reference service.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/options.h"
#include "core/paths.h"
#include "support/cli_runner.h"
#include "support/fakes.h"
#include "support/refservice_fixture.h"

namespace zd {
namespace {

class CliAccountTest : public ::testing::Test {
 protected:
  // Runs the program with `input` on standard input (never a terminal here).
  test::CliResult Run(const std::vector<std::string>& args, const std::string& input = "") {
    return test::CliRunner{home.path(), rs.url()}.run(args, input);
  }
  TUserOptions StoredOptions() {
    TUserOptions o;
    EventLog log;
    GetUserOptions(o, MakeAppPaths(home.path()).OptionsFile, log, [] { return std::nullopt; });
    return o;
  }

  test::RefService rs;
  test::TempDir home;
};

TEST_F(CliAccountTest, SignInRememberAndBrowse) {
  rs.admin("/admin/populate?login=demo@example.com&folders=12&files=3");

  test::CliResult r = Run({"login", "demo@example.com", "--remember"}, "wrong\n");
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_NE(r.err.find("Login error: The Login and/or Password did not match our records"),
            std::string::npos);
  EXPECT_FALSE(StoredOptions().RememberMe);

  r = Run({"tree"});
  EXPECT_EQ(r.exitCode, 3);  // nothing remembered, no terminal to ask

  r = Run({"login", "demo@example.com", "--remember"}, "demo\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Signed in as demo@example.com\n");
  EXPECT_TRUE(StoredOptions().RememberMe);
  EXPECT_EQ(StoredOptions().SavedLogin, "demo@example.com");

  r = Run({"tree"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "My Drennix");
  EXPECT_NE(r.out.find("\n  Folder 1\n    Folder 11\n    Folder 12\n  Folder 10\n  Folder 2\n"),
            std::string::npos)
      << r.out;

  r = Run({"ls", "/Folder 1", "--sort", "name", "--desc"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_GT(r.out.find('\n'), 10u);
  const std::string today = r.out.substr(r.out.find('\n') - 10, 10);  // the service's date
  EXPECT_EQ(r.out, "Folder 12        File Folder  " + today + "\n" +
                       "Folder 11        File Folder  " + today + "\n" +
                       "file1.txt  0 KB  Text File    " + today + "\n");

  r = Run({"ls", "/missing"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("No such folder: /missing"), std::string::npos);
  EXPECT_EQ(Run({"ls", "--sort", "colour"}).exitCode, 2);

  r = Run({"space"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "Free space: 10240 MB\nSpace limit: 10240 MB\nUsed: 0 %\n"
            "Please note: Size limit 2048 MB per file\n");

  // Signing in again without --remember forgets the saved credentials.
  ASSERT_EQ(Run({"login", "demo@example.com"}, "demo\n").exitCode, 0);
  EXPECT_FALSE(StoredOptions().RememberMe);
  EXPECT_EQ(StoredOptions().SavedLogin, "");
}

TEST_F(CliAccountTest, RememberThatCannotBeSavedIsReportedAsAFailure) {
  // A folder where the options file goes: no rename can replace it, not even for root.
  std::filesystem::create_directories(MakeAppPaths(home.path()).OptionsFile);
  test::CliResult r = Run({"login", "demo@example.com", "--remember"}, "demo\n");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Signed in as demo@example.com, but the sign-in was not remembered"),
            std::string::npos)
      << r.err;
}

TEST_F(CliAccountTest, UploadRightQuestionFollowsYes) {
  rs.admin("/admin/right-upload?value=0");
  test::CliResult r = Run({"login", "demo@example.com"}, "demo\n");
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_NE(r.err.find("Uploading temporarily unavailable: The ability to upload files is "
                       "temporarily unavailable."),
            std::string::npos);
  r = Run({"login", "demo@example.com", "--yes"}, "demo\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Signed in as demo@example.com (uploading unavailable)\n");
}

// Names come from the service: a terminal must show their control characters and
// direction overrides, not obey them ("gnp\u202E.exe" would read as "exe.png"). The
// reference service refuses C0 controls in names; the unit table covers those.
TEST_F(CliAccountTest, TreeAndListShowHostileNamesEscaped) {
  rs.admin("/admin/populate?login=demo@example.com&folders=0&files=0");
  ASSERT_EQ(Run({"login", "demo@example.com", "--remember"}, "demo\n").exitCode, 0);
  const std::string overridden = "report\xE2\x80\xAEgnp.exe";  // U+202E inside
  const std::string broken = "csi\xC2\x9B" "31m\xE2\x81\xA6x";  // a C1 control, an isolate
  for (const auto& name : {overridden, broken}) {
    const test::CliResult r = Run({"mkdir", "/" + name});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }

  test::CliResult r = Run({"tree"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("  report\\u202Egnp.exe\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  csi\\u009B31m\\u2066x\n"), std::string::npos) << r.out;

  r = Run({"ls", "/"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("report\\u202Egnp.exe "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("csi\\u009B31m\\u2066x "), std::string::npos) << r.out;
  for (const char* raw : {"\xE2\x80\xAE", "\xC2\x9B", "\xE2\x81\xA6"}) {
    EXPECT_EQ(r.out.find(raw), std::string::npos);
  }
}

}  // namespace
}  // namespace zd
