// Abandoning an unfinished upload process against the reference service: the half-uploaded
// file is cancelled on the service, the local files go; and the command-line queue commands.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "core/file_util.h"
#include "core/options.h"
#include "service/md5.h"
#include "service/soap_desktop_app.h"
#include "support/refservice_fixture.h"
#include "unit/upload/test_list_fixture.h"
#include "upload/upload_list_file.h"

namespace zd::test {
namespace {

const std::string kLogin = "demo@example.com";

int64_t Counter(const RefService& rs, const std::string& name) {
  std::string text = rs.admin("/admin/counters");
  std::string key = name + "=";
  size_t at = text.find(key);
  return at == std::string::npos ? 0 : std::stoll(text.substr(at + key.size()));
}

int64_t StartHalfUploadedFile(const RefService& rs, DesktopApp& app) {
  const std::string pw = passwordToMD5("demo");
  const int64_t top = app.getAllFolders(kLogin, pw)[0].id;
  return app.uploadStartFile(kLogin, pw, top, "big.bin", 3 * 1024 * 1024);
}

TEST(CancelResumeAgainstService, CancelsTheFileInFlight) {
  struct Case {
    const char* name;
    bool knownFile;      // the record names the file the service holds
    std::string faults;  // admin fault injection before the cancel
    int64_t calls;
    size_t sleeps;
  } cases[] = {
      {"accepted at once", true, "", 1, 0},
      {"two failed attempts first", true, "/admin/fail?op=uploadCancelFile&n=2&kind=http500", 3, 2},
      {"the service no longer has it", false, "", 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RefService rs;
    ListFixture f;
    auto app = CreateServiceProxy(DefaultUserOptions(), ServiceEndpointAt(rs.url()));
    f.proxy.replace(app);
    f.session.setCredentials(kLogin, passwordToMD5("demo"));
    const int64_t fileId = StartHalfUploadedFile(rs, *app);
    if (!c.faults.empty()) rs.admin(c.faults);

    WriteFile(f.dir.file("big.bin"), "x");
    f.list.AddPathsToUpload({f.dir.file("big.bin")});
    f.resume.SetUploadUnfinished(true);
    UpdateUploadListFile(f.ctx);
    {
      auto lock = f.state.lock();
      f.state.ResumeUpload.Valid = true;
      f.state.ResumeUpload.FileId = c.knownFile ? fileId : fileId + 1000;
      f.state.ResumeUpload.PartSize = 1024 * 1024;
    }
    f.resume.UpdateResumeUploadFile(0);

    f.resume.CancelResume();
    f.resume.WaitForCancelThreads();
    EXPECT_EQ(Counter(rs, "soap.uploadCancelFile"), c.calls);
    EXPECT_EQ(f.clock.sleeps().size(), c.sleeps);
    EXPECT_FALSE(app->uploadStartedFileExists(kLogin, passwordToMD5("demo"), fileId) &&
                 c.knownFile);
    EXPECT_FALSE(FileExists(f.paths.ResumeSessionsFile));
    EXPECT_FALSE(FileExists(f.paths.UploadListFile));
    EXPECT_FALSE(f.state.UploadUnfinished);
  }
}

// Runs the command-line program with its data under `home`; returns exit code and stdout.
std::pair<int, std::string> RunCli(const std::string& home, const std::string& args,
                                   const std::string& input = "") {
  std::string cmd = "XDG_DATA_HOME='" + home + "' " + ZORODUZO_CLI_BIN + " " + args +
                    " 2>/dev/null <<'EOF'\n" + input + "\nEOF\n";
  FILE* p = ::popen(cmd.c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = ::pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(CancelResumeAgainstService, QueueShowsAndClearAbandons) {
  RefService rs;
  TempDir home;
  const std::string service = "--service " + rs.url();
  ASSERT_EQ(RunCli(home.path(), service + " login " + kLogin + " --remember", "demo").first, 0);
  auto [rc, out] = RunCli(home.path(), service + " queue");
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(out, "No unfinished upload process.\n");

  // An unfinished process: a folder created, a file half uploaded (segments 0 and 2 of 3).
  auto app = CreateServiceProxy(DefaultUserOptions(), ServiceEndpointAt(rs.url()));
  const int64_t fileId = StartHalfUploadedFile(rs, *app);
  const std::string user = home.path() + "/Drennix Zoroduzo/" + kLogin;
  WriteFile(home.file("src/d/big.bin"), std::string(3 * 1024 * 1024, 'b'));
  TItemToUploadArray items(2);
  items[0] = {home.file("src/d"), -1, -1, true, false, false, 0, 77, 4242};
  items[1] = {home.file("src/d/big.bin"), 0, 0, false, true, false, 0, 0, 0};
  WriteFile(user + "/uploadList.str", EncodeUploadList(items));
  TResumeUpload r;
  r.FileId = fileId;
  r.FileName = items[1].Path;
  r.PartSize = 1024 * 1024;
  r.PartDone[0] = r.PartDone[2] = 1;
  WriteFile(user + "/uploadSessions.ruf", EncodeResumeUpload(r));

  std::tie(rc, out) = RunCli(home.path(), service + " queue");
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(out,
            "Unfinished upload process into folder id 4242:\n[x] d\n[ ]     big.bin\n"
            "Resume record: " +
                items[1].Path + " (file id " + std::to_string(fileId) +
                "): 2 of 3 segments accepted\n");

  // Without a terminal and without --yes the question is answered No.
  std::tie(rc, out) = RunCli(home.path(), service + " queue clear");
  EXPECT_EQ(rc, 1);
  EXPECT_TRUE(FileExists(user + "/uploadList.str"));

  std::tie(rc, out) = RunCli(home.path(), service + " queue clear --yes");
  EXPECT_EQ(rc, 0);
  EXPECT_FALSE(FileExists(user + "/uploadList.str"));
  EXPECT_FALSE(FileExists(user + "/uploadSessions.ruf"));
  EXPECT_FALSE(app->uploadStartedFileExists(kLogin, passwordToMD5("demo"), fileId));
  EXPECT_EQ(RunCli(home.path(), service + " queue").second, "No unfinished upload process.\n");
}

}  // namespace
}  // namespace zd::test
