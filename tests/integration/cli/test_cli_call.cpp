// zoroduzo-cli call against the reference service.
#include <gtest/gtest.h>

#include "service/md5.h"
#include "support/cli_runner.h"
#include "support/fakes.h"
#include "support/refservice_fixture.h"

namespace zd {
namespace {

// The program with a private data folder.
test::CliResult RunCallCommand(const test::TempDir& home, const std::vector<std::string>& args) {
  // Every run gets a data folder inside the temp home. The empty second argument means each case
  // that needs the service passes --service itself.
  return test::CliRunner{home.path() + "/data", "", home.path()}.run(args);
}

TEST(CliCall, SendsOneOperationAndPrintsItsTypedResult) {
  test::RefService rs;
  test::TempDir home;
  const std::string login = "login=demo@example.com";
  const std::string pw = "password=" + passwordToMD5("demo");
  // Prepends the service address and the call command, so each case lists only the operation and
  // its name=value parameters.
  auto call = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"--service", rs.url(), "call"});
    return RunCallCommand(home, args);
  };

  auto r = call({"isExistsLoginPassword", login, pw});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "true\n");
  // The plain password is not hashed on the way out, so the service's check answers false.
  r = call({"isExistsLoginPassword", login, "password=demo"});  // sent exactly as given
  EXPECT_EQ(r.out, "false\n");

  r = call({"getAllFolders", login, pw});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Takes the text between "\tid=" and "\tname=" in the first record (+4 skips "\tid="). This is
  // the id of the top folder, the account's only folder.
  const std::string top =
      r.out.substr(r.out.find("\tid=") + 4, r.out.find("\tname=") - r.out.find("\tid=") - 4);
  // The record must start with date= and list its fields in alphabetical order, one tab-separated
  // record per line.
  EXPECT_EQ(r.out.rfind("date=", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\tdirectory=true\tdownloadLink=" + rs.url()), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\tname=My Drennix\tparentId=-1\tsize=0\n"), std::string::npos) << r.out;

  r = call({"createNewFolder", login, pw, "dirID=" + top, "folderName=New folder"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The printed result is the new folder's id followed by a newline. Dropping the last character
  // leaves just the id.
  const std::string made = r.out.substr(0, r.out.size() - 1);
  r = call({"getItems", login, pw, "dirID=" + top});
  EXPECT_NE(r.out.find("\tid=" + made + "\tname=New folder\t"), std::string::npos) << r.out;

  // Pasting a folder into itself still exits 0. The refusal comes back as the operation's text
  // result rather than as an error.
  r = call({"pasteFilesDirs", login, pw, "toFolderId=" + made, "makeCopy=false",
            "fileIds=", "dirIds=" + made});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out, "\n");  // a refusal text

  r = call({"uploadCancelFile", login, pw, "fileId=424242"});
  // An operation the service fails exits 1, with the message on standard error and nothing on
  // standard output.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("uploadCancelFile no file"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST(CliCall, UsageAndTransportFailures) {
  test::TempDir home;
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string errPart;
  };
  // The usage errors exit 2 and none of them names a service. The last case points at a closed
  // port and expects exit 1, with the endpoint URL in the message.
  const Case cases[] = {
      {{"call"}, 2, "getItems login=TEXT password=TEXT dirID=INT64"},
      {{"call", "getitems"}, 2, "unknown operation: getitems"},
      {{"call", "getItems", "login=a", "password=b"}, 2, "missing parameter dirID"},
      {{"call", "getItems", "login=a", "password=b", "dirId=1"}, 2, "unknown parameter dirId"},
      {{"call", "getItems", "login=a", "password=b", "dirID=1x"},
       2,
       "dirID must be a 64-bit integer"},
      {{"call", "pasteFilesDirs", "login=a", "password=b", "toFolderId=1", "makeCopy=yes",
        "fileIds=", "dirIds="},
       2,
       "makeCopy must be true or false"},
      {{"--service", "http://127.0.0.1:1", "call", "hasRightUpload"},
       1,
       " - URL:http://127.0.0.1:1/servlet/services/DesktopApp - SOAPAction:\"\""},
  };
  for (const auto& c : cases) {
    // The last argument is enough to tell the cases apart in a failure report.
    SCOPED_TRACE(c.args.back());
    const auto r = RunCallCommand(home, c.args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_NE(r.err.find(c.errPart), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace zd
