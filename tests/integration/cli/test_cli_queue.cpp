// zoroduzo-cli queue: shows the unfinished upload process of the signed-in user, and "queue clear"
// abandons it (the half-uploaded file is cancelled on the service, the local files go).
#include <gtest/gtest.h>

#include "core/file_util.h"
#include "core/options.h"
#include "service/md5.h"
#include "service/soap_desktop_app.h"
#include "support/cli_runner.h"
#include "support/fakes.h"
#include "support/refservice_fixture.h"
#include "upload/resume_record.h"
#include "upload/upload_list_file.h"

namespace zd::test {
namespace {

const std::string kLogin = "demo@example.com";

TEST(CliQueue, ShowsAndClearAbandons) {
  RefService rs;
  TempDir home;
  const CliRunner cli{home.path(), rs.url()};
  ASSERT_EQ(cli.run({"login", kLogin, "--remember"}, "demo\n").exitCode, 0);
  CliResult r = cli.run({"queue"}, "\n");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "No unfinished upload process.\n");

  // An unfinished process: a folder created, a file half uploaded (segments 0 and 2 of 3).
  auto app = CreateServiceProxy(DefaultUserOptions(), ServiceEndpointAt(rs.url()));
  const std::string pw = passwordToMD5("demo");
  const int64_t fileId = app->uploadStartFile(kLogin, pw, app->getAllFolders(kLogin, pw)[0].id,
                                              "big.bin", 3 * 1024 * 1024);
  const std::string user = home.path() + "/Drennix Zoroduzo/" + kLogin;
  WriteFile(home.file("src/d/big.bin"), std::string(3 * 1024 * 1024, 'b'));
  TItemToUploadArray items(2);
  items[0] = {home.file("src/d"), -1, -1, true, false, false, 0, 77, 4242};
  items[1] = {home.file("src/d/big.bin"), 0, 0, false, true, false, 0, 0, 0};
  WriteFile(user + "/uploadList.str", EncodeUploadList(items));
  TResumeUpload record;
  record.FileId = fileId;
  record.FileName = items[1].Path;
  record.PartSize = 1024 * 1024;
  record.PartDone[0] = record.PartDone[2] = 1;
  WriteFile(user + "/uploadSessions.ruf", EncodeResumeUpload(record));

  r = cli.run({"queue"}, "\n");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out,
            "Unfinished upload process into folder id 4242:\n[x] d\n[ ]     big.bin\n"
            "Resume record: " +
                items[1].Path + " (file id " + std::to_string(fileId) +
                "): 2 of 3 segments accepted\n");

  // Without a terminal and without --yes the question is answered No.
  EXPECT_EQ(cli.run({"queue", "clear"}, "\n").exitCode, 1);
  EXPECT_TRUE(FileExists(user + "/uploadList.str"));

  EXPECT_EQ(cli.run({"queue", "clear", "--yes"}, "\n").exitCode, 0);
  EXPECT_FALSE(FileExists(user + "/uploadList.str"));
  EXPECT_FALSE(FileExists(user + "/uploadSessions.ruf"));
  EXPECT_FALSE(app->uploadStartedFileExists(kLogin, pw, fileId));
  EXPECT_EQ(cli.run({"queue"}, "\n").out, "No unfinished upload process.\n");
}

}  // namespace
}  // namespace zd::test
