// zoroduzo-cli options, log and version.
#include <gtest/gtest.h>

#include "core/event_log.h"
#include "core/file_util.h"
#include "core/options.h"
#include "support/cli_runner.h"
#include "support/fakes.h"
#include "support/refservice_fixture.h"

namespace zd {
namespace {

// The program with a private data folder and the C locale.
test::CliResult Cli(const test::TempDir& home, const std::vector<std::string>& args) {
  // LC_ALL=C keeps output and number parsing independent of the host's locale.
  return test::CliRunner{home.path() + "/data", "", home.path(), {"LC_ALL=C"}}.run(args);
}

std::string DataFile(const test::TempDir& home, const std::string& name) {
  // The program keeps its files in a "Drennix Zoroduzo" folder under the data folder.
  return home.path() + "/data/Drennix Zoroduzo/" + name;
}

TUserOptions Stored(const test::TempDir& home) {
  // The stored image must have exactly kUserOptionsSize bytes before it is decoded.
  const std::string image = test::ReadFile(DataFile(home, "default.dat"));
  EXPECT_EQ(image.size(), kUserOptionsSize);
  return DecodeUserOptions(reinterpret_cast<const unsigned char*>(image.data()));
}

// Each option is printed as one name=value line in a fixed order, with empty text for unset
// strings and 0 for the unset port.
TEST(CliOptions, ShowsTheDefaultsAsTheDialogDoes) {
  test::TempDir home;
  const test::CliResult r = Cli(home, {"options"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "MaxThreads=5\nSegmentSize=100\nLimitUploadSpeed=false\nUploadSpeedLimit=64\n"
            "RetryDelay=10\nRetriesNumber=10\nAlwaysRetry=false\nUseProxy=false\n"
            "UseIESettings=false\nProxyServer=\nProxyPort=0\nAuthenticate=false\nProxyUser=\n"
            "ProxyPassword=\n");
}

struct SetCase {
  const char* name;
  std::vector<std::string> args;
  int exitCode;
  const char* err;  // start of stderr
};

// Each case runs in its own temp home, so a failed case never sees options saved by another.
class CliOptionsSet : public ::testing::TestWithParam<SetCase> {};

TEST_P(CliOptionsSet, ValidatesLikeTheDialog) {
  test::TempDir home;
  std::vector<std::string> args = {"options"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  const test::CliResult r = Cli(home, args);
  EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.err;
  // Compares only a prefix of standard error. An empty expected err matches any output, since
  // substr(0, 0) is empty.
  EXPECT_EQ(r.err.substr(0, std::string(GetParam().err).size()), GetParam().err);
  if (r.exitCode != 0) {
    // A rejected command must not write even the valid assignments that came with it.
    EXPECT_FALSE(PathExists(DataFile(home, "default.dat")));  // nothing saved
  }
}

// Exit 1 marks a value rejected by validation, and exit 2 an unusable assignment. ProxyPort is
// only checked when UseProxy is true in the same command.
const SetCase kSetCases[] = {
    {"SegmentSizeInKilobytes", {"SegmentSize=512", "MaxThreads=3"}, 0, ""},
    {"SegmentSizeFive",
     {"SegmentSize=5"},
     1,
     "Incorrect integer: Please enter an integer between 10 and 10240. (SegmentSize=5)"},
    {"LettersInRetries",
     {"RetriesNumber=ten"},
     1,
     "Incorrect integer: Please enter an integer. (RetriesNumber=ten)"},
    {"PortCheckedOnlyWithProxy", {"ProxyPort=80a"}, 0, ""},
    {"PortWithProxy",
     {"UseProxy=true", "ProxyPort=80a"},
     1,
     "Incorrect integer: Please enter an integer. (ProxyPort=80a)"},
    {"UnknownName", {"Threads=3"}, 2, "not an option assignment: Threads=3"},
    {"NotAFlag", {"UseProxy=maybe"}, 2, "UseProxy takes true or false"},
    {"ServerWithSystemProxy",
     {"UseProxy=true", "UseIESettings=true", "ProxyServer=x"},
     2,
     "ProxyServer and ProxyPort come from the system proxy setting"},
};

// Each case's name field becomes the test's name.
INSTANTIATE_TEST_SUITE_P(Cases, CliOptionsSet, ::testing::ValuesIn(kSetCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Options with a remembered sign-in are written first, to check that setting other values keeps
// RememberMe and SavedLogin.
TEST(CliOptions, SetValuesAreStoredAndKeepTheRememberedSignIn) {
  test::TempDir home;
  TUserOptions o = DefaultUserOptions();
  o.RememberMe = true;
  o.SavedLogin = "demo@example.com";
  const auto image = EncodeUserOptions(o);
  test::WriteFile(DataFile(home, "default.dat"),
                  std::string(reinterpret_cast<const char*>(image.data()), image.size()));
  // LimitUploadSpeed=1 is accepted as true, as s.LimitUploadSpeed shows below.
  const test::CliResult r = Cli(home, {"options", "SegmentSize=1024", "MaxThreads=8", "UseProxy=true",
                              "ProxyServer=proxy.local", "ProxyPort=3128", "LimitUploadSpeed=1",
                              "UploadSpeedLimit=200"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const TUserOptions s = Stored(home);
  // SegmentSize is given in kilobytes and stored in bytes: 1024 * 1024 = 1048576. The output shows
  // it in kilobytes again.
  EXPECT_EQ(s.SegmentSize, 1048576);
  EXPECT_EQ(s.MaxThreads, 8);
  EXPECT_TRUE(s.UseProxy);
  EXPECT_EQ(s.ProxyServer, "proxy.local");
  EXPECT_EQ(s.ProxyPort, 3128);
  EXPECT_TRUE(s.LimitUploadSpeed);
  EXPECT_EQ(s.UploadSpeedLimit, 200);
  EXPECT_TRUE(s.RememberMe);
  EXPECT_EQ(s.SavedLogin, "demo@example.com");
  EXPECT_NE(r.out.find("SegmentSize=1024\n"), std::string::npos) << r.out;
}

TEST(CliLog, PrintsTheRecordsAsCopyAllAndClears) {
  test::TempDir home;
  EventLog log(DataFile(home, "errors.log"));
  test::WriteFile(DataFile(home, "placeholder"), "");
  log.AddToLog("GetUserOptions: disk & more");
  log.AddToLog("second");
  test::CliResult r = Cli(home, {"log"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Each record's text is printed after six spaces. The second search starts after the first
  // match, so record order is checked too.
  const auto first = r.out.find("      GetUserOptions: disk & more\n");
  ASSERT_NE(first, std::string::npos) << r.out;
  EXPECT_NE(r.out.find("      second\n", first), std::string::npos) << r.out;
  EXPECT_EQ(Cli(home, {"log", "--clear"}).exitCode, 0);
  // --clear removes the log file rather than emptying it, and a later log command prints nothing.
  EXPECT_FALSE(PathExists(DataFile(home, "errors.log")));
  r = Cli(home, {"log"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "");
  // An unknown flag is a usage error, exit 2.
  EXPECT_EQ(Cli(home, {"log", "--all"}).exitCode, 2);
}

struct VersionCase {
  const char* name;
  int serviceVersion;
  const char* secondLine;
};

class CliVersionCheck : public ::testing::TestWithParam<VersionCase> {};

// The service's version is set through the admin interface, and the second output line depends on
// how it compares with the program's 2.1.1.
TEST_P(CliVersionCheck, AsksTheService) {
  test::RefService rs;
  test::TempDir home;
  rs.admin("/admin/version?value=" + std::to_string(GetParam().serviceVersion));
  const test::CliResult r = Cli(home, {"--service", rs.url(), "version", "--check"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string first = "Drennix Zoroduzo 2.1.1\n";
  ASSERT_EQ(r.out.substr(0, first.size()), first);
  EXPECT_EQ(r.out.substr(first.size(), std::string(GetParam().secondLine).size()),
            GetParam().secondLine);
}

// 211 matches the program's 2.1.1 and 212 is newer. A negative value is treated as no update.
const VersionCase kVersionCases[] = {
    {"SameVersion", 211, "There is no updated version of Drennix Zoroduzo available now\n"},
    {"Newer", 212, "An updated version of Drennix Zoroduzo is now available for download: "},
    {"NegativeIsNoUpdate", -5, "There is no updated version"},
};

INSTANTIATE_TEST_SUITE_P(Cases, CliVersionCheck, ::testing::ValuesIn(kVersionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Without --check the version is printed without contacting any service.
TEST(CliVersion, PrintsTheVersionWithoutAService) {
  test::TempDir home;
  const test::CliResult r = Cli(home, {"version"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "Drennix Zoroduzo 2.1.1\n");
}

}  // namespace
}  // namespace zd
