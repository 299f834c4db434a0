// zoroduzo-cli upload / resume as separate processes against the reference service: a process
// killed or interrupted in the middle is resumed by a new one, and the file on the service is
// byte-identical to the local one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "core/event_log.h"
#include "core/file_util.h"
#include "core/options.h"
#include "core/paths.h"
#include "integration/upload/upload_engine_fixture.h"
#include "support/fakes.h"
#include "support/refservice_fixture.h"

namespace zd::test {
namespace {

struct Cli {
  std::string xdg;      // XDG_DATA_HOME of the runs
  std::string service;  // --service
  std::string outFile;

  pid_t spawn(const std::vector<std::string>& args, const std::string& stdinText = "") {
    std::string inFile = xdg + "/stdin.txt";
    WriteFile(inFile, stdinText);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, inFile.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    std::vector<std::string> all = {ZORODUZO_CLI_BIN, "--service", service};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string e1 = "XDG_DATA_HOME=" + xdg, e2 = "HOME=" + xdg, e3 = "PATH=/usr/bin:/bin";
    char* envp[] = {e1.data(), e2.data(), e3.data(), nullptr};
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp), 0);
    posix_spawn_file_actions_destroy(&fa);
    return pid;
  }
  static int wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  int run(const std::vector<std::string>& args, const std::string& stdinText = "") {
    return wait(spawn(args, stdinText));
  }
  std::string output() const { return ReadFile(outFile); }
};

// Remembered demo credentials in the options file, as "login --remember" leaves them.
TUserOptions RememberDemo(const AppPaths& paths) {
  std::filesystem::create_directories(paths.DataFolder);
  TUserOptions o = DefaultUserOptions();
  o.RememberMe = true;
  o.SavedLogin = kDemoLogin;
  o.SavedPassword = passwordToMD5("demo");
  EventLog log;
  SaveUserOptions(o, paths.DataFolder, paths.OptionsFile, log);
  return o;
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
    Cli cli{dir.file("xdg"), rs.url(), dir.file("out.txt")};
    // Slow the first run down so that it is caught in the middle.
    AppPaths paths = MakeAppPaths(cli.xdg);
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
    pid_t pid = cli.spawn({"upload", "--to", "/", dir.file("in/movie.bin")});
    int status = 0;
    while (AcceptedSegments(paths.ResumeSessionsFile) < 4) {
      ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "ended early: " << cli.output();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid, c.signal);
    EXPECT_EQ(Cli::wait(pid), c.exitCode) << cli.output();
    const int accepted = AcceptedSegments(paths.ResumeSessionsFile);
    EXPECT_GE(accepted, 4);
    EXPECT_EQ(StoredFile(rs, "/movie.bin"), std::nullopt);

    o.LimitUploadSpeed = false;
    SaveUserOptions(o, paths.DataFolder, paths.OptionsFile, log);
    const int64_t postsBefore = Counter(rs, "upload.accepted");
    EXPECT_EQ(cli.run(c.resumeArgs), 0) << cli.output();
    EXPECT_EQ(StoredFile(rs, "/movie.bin"), data);
    EXPECT_EQ(Counter(rs, "upload.accepted") - postsBefore, 41 - accepted)
        << "only the segments missing from the record are sent again";
    EXPECT_NE(cli.output().find("Uploaded successfully  " + dir.file("in/movie.bin")),
              std::string::npos)
        << cli.output();
    EXPECT_FALSE(FileExists(paths.UploadListFile)) << "the finished process leaves nothing";
  }
}

TEST(CliUpload, ExitCodes) {
  RefService rs;
  TempDir dir;
  Cli cli{dir.file("xdg"), rs.url(), dir.file("out.txt")};
  RememberDemo(MakeAppPaths(cli.xdg));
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
    EXPECT_EQ(cli.run(c.args), c.exitCode) << cli.output();
  }
  EXPECT_EQ(StoredFile(rs, "/a.txt"), "a");
}

// Without --to the paths go into the account's top folder, the folder a freshly loaded window
// shows: a folder is created there with its sub-folders, every file lands in its place.
TEST(CliUpload, WithoutATargetTheTopFolderReceivesThePaths) {
  RefService rs;
  TempDir dir;
  Cli cli{dir.file("xdg"), rs.url(), dir.file("out.txt")};
  RememberDemo(MakeAppPaths(cli.xdg));
  WriteFile(dir.file("trip/notes.txt"), "notes");
  WriteFile(dir.file("trip/photos/beach.jpg"), Pattern(70000, 3));
  WriteFile(dir.file("single.txt"), "single");

  EXPECT_EQ(cli.run({"upload", dir.file("trip"), dir.file("single.txt")}), 0) << cli.output();
  const std::string out = cli.output();
  EXPECT_EQ(out.find("Creation failed"), std::string::npos) << out;
  EXPECT_EQ(out.find("No folder with id"), std::string::npos) << out;
  EXPECT_EQ(StoredFile(rs, "/trip/notes.txt"), "notes");
  EXPECT_EQ(StoredFile(rs, "/trip/photos/beach.jpg"), Pattern(70000, 3));
  EXPECT_EQ(StoredFile(rs, "/single.txt"), "single");
}

}  // namespace
}  // namespace zd::test
