// Abandoning an unfinished upload process against the reference service: the half-uploaded
// file is cancelled on the service, the local files go. (The command-line queue commands are
// tested with the other command-line tests.)
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zd::test
