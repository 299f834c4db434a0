// zoroduzo-cli upload / resume as separate processes against the reference service: a process
// killed or interrupted in the middle is resumed by a new one, and the file on the service is
// byte-identical to the local one.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <thread>

#include "core/event_log.h"
#include "core/file_util.h"
#include "core/options.h"
#include "core/paths.h"
#include "integration/upload/upload_engine_fixture.h"
#include "support/cli_runner.h"
#include "support/fakes.h"
#include "support/refservice_fixture.h"

namespace zd::test {
namespace {

// Remembered demo credentials in the options file, as "login --remember" leaves them.
TUserOptions RememberDemo(const AppPaths& paths) {
  return RememberSignIn(paths, kDemoLogin, passwordToMD5("demo"));
}

// Segments accepted so far according to the resume record, 0 while there is none.
int AcceptedSegments(const std::string& recordFile) {
  std::string r;
  try {
    r = ReadWholeFile(recordFile);
  } catch (const std::exception&) {
    return 0;
  }
  if (r.size() < 52976) return 0;
  return static_cast<int>(std::count(r.begin() + 280, r.begin() + 280 + 1001, '\1'));
}

TEST(CliUpload, InterruptedProcessIsResumedByANewOne) {
  struct Case {
    const char* name;
    int signal;
    int exitCode;  // of the interrupted process
    std::vector<std::string> resumeArgs;
  } cases[] = {
      {"killed", SIGKILL, 128 + SIGKILL, {"resume"}},
      {"Ctrl-C", SIGINT, 130, {"upload"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RefService rs;
    TempDir dir;
    const CliRunner cli{dir.file("xdg"), rs.url()};
    // Slow the first run down so that it is caught in the middle.
    AppPaths paths = MakeAppPaths(cli.dataHome);
    EventLog log;
    TUserOptions o = RememberDemo(paths);
    o.SegmentSize = 16384;
    o.MaxThreads = 2;
    o.LimitUploadSpeed = true;
    o.UploadSpeedLimit = 32;  // KB/s per worker
    SaveUserOptions(o, paths.DataFolder, paths.OptionsFile, log);
    SetUserPaths(paths, kDemoLogin);

    const std::string data = Pattern(40 * 16384 + 123, 9);
    WriteFile(dir.file("in/movie.bin"), data);
    const auto first = cli.start({"upload", "--to", "/", dir.file("in/movie.bin")});
    while (AcceptedSegments(paths.ResumeSessionsFile) < 4) {
      ASSERT_TRUE(first->running()) << "ended early: " << first->out() << first->err();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    first->kill(c.signal);
    const CliResult interrupted = first->finish(cli.timeout);
    EXPECT_EQ(interrupted.exitCode, c.exitCode) << interrupted.all();
    const int accepted = AcceptedSegments(paths.ResumeSessionsFile);
    EXPECT_GE(accepted, 4);
    EXPECT_EQ(StoredFile(rs, "/movie.bin"), std::nullopt);

    o.LimitUploadSpeed = false;
    SaveUserOptions(o, paths.DataFolder, paths.OptionsFile, log);
    const int64_t postsBefore = Counter(rs, "upload.accepted");
    const CliResult resumed = cli.run(c.resumeArgs);
    EXPECT_EQ(resumed.exitCode, 0) << resumed.all();
    EXPECT_EQ(StoredFile(rs, "/movie.bin"), data);
    EXPECT_EQ(Counter(rs, "upload.accepted") - postsBefore, 41 - accepted)
        << "only the segments missing from the record are sent again";
    EXPECT_NE(resumed.all().find("Uploaded successfully  " + dir.file("in/movie.bin")),
              std::string::npos)
        << resumed.all();
    EXPECT_FALSE(FileExists(paths.UploadListFile)) << "the finished process leaves nothing";
  }
}

TEST(CliUpload, ExitCodes) {
  RefService rs;
  TempDir dir;
  const CliRunner cli{dir.file("xdg"), rs.url()};
  RememberDemo(MakeAppPaths(cli.dataHome));
  WriteFile(dir.file("a.txt"), "a");
  WriteFile(dir.file("big.bin"), std::string(3000, 'b'));
  rs.admin("/admin/account?login=" + UrlEncoded(kDemoLogin) + "&password=demo&maxFileSize=2000");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
  } cases[] = {
      {"nothing to resume", {"resume"}, 1},
      {"unknown folder", {"upload", "--to", "/nowhere", dir.file("a.txt")}, 1},
      {"uploaded", {"upload", "--to", "/", dir.file("a.txt")}, 0},
      {"a file over the size limit", {"upload", dir.file("big.bin")}, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CliResult r = cli.run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.all();
  }
  EXPECT_EQ(StoredFile(rs, "/a.txt"), "a");
}

// Without --to the paths go into the account's top folder, the folder a freshly loaded window
// shows: a folder is created there with its sub-folders, every file lands in its place.
TEST(CliUpload, WithoutATargetTheTopFolderReceivesThePaths) {
  RefService rs;
  TempDir dir;
  const CliRunner cli{dir.file("xdg"), rs.url()};
  RememberDemo(MakeAppPaths(cli.dataHome));
  WriteFile(dir.file("trip/notes.txt"), "notes");
  WriteFile(dir.file("trip/photos/beach.jpg"), Pattern(70000, 3));
  WriteFile(dir.file("single.txt"), "single");

  const CliResult r = cli.run({"upload", dir.file("trip"), dir.file("single.txt")});
  EXPECT_EQ(r.exitCode, 0) << r.all();
  const std::string out = r.all();
  EXPECT_EQ(out.find("Creation failed"), std::string::npos) << out;
  EXPECT_EQ(out.find("No folder with id"), std::string::npos) << out;
  EXPECT_EQ(StoredFile(rs, "/trip/notes.txt"), "notes");
  EXPECT_EQ(StoredFile(rs, "/trip/photos/beach.jpg"), Pattern(70000, 3));
  EXPECT_EQ(StoredFile(rs, "/single.txt"), "single");
}

}  // namespace
}  // namespace zd::test
