/*
 * Starts the command-line program with `posix_spawn`, with its three standard streams redirected
 * to files in a private temporary folder. `CliRunner` builds the argument list and a minimal
 * environment, then hands them to `CliProcess`. `CliProcess` uses `ended_` to remember that the
 * child has been reaped, so `status_` stays valid and `waitpid` is not repeated.
 */
#include "support/cli_runner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace zd::test {

namespace {

// The pointers point into `texts`, so the caller keeps its copies alive until `posix_spawn` has
// returned.
std::vector<char*> NullTerminated(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

// A child ended by SIGKILL (9) gives 128 + 9 = 137.
int ExitCode(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

CliProcess::CliProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       const std::string& stdinText) {
  // The input file is complete before the child starts, so the child reads all of `stdinText` and
  // then end of file.
  WriteFile(files_.file("stdin"), stdinText);
  const std::string in = files_.file("stdin"), out = files_.file("stdout"),
                    err = files_.file("stderr");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  std::vector<std::string> args = argv, envs = env;
  std::vector<char*> argp = NullTerminated(args), envp = NullTerminated(envs);
  // `posix_spawn` does not search PATH, so `argp[0]` must be a full path, and `envp` becomes the
  // child's whole environment.
  const int rc = ::posix_spawn(&pid_, argp[0], &fa, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) throw std::runtime_error("cannot start " + argv.at(0));
}

CliProcess::~CliProcess() {
  if (running()) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status_, 0);
  }
}

bool CliProcess::running() {
  // With WNOHANG, `waitpid` returns the pid only once the child has ended; from then on `ended_`
  // stops further waits.
  if (!ended_ && ::waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
  return !ended_;
}

void CliProcess::kill(int signal) {
  if (running()) ::kill(pid_, signal);
}

// Polls every 2 ms. On timeout it kills and reaps the child, so `exitCode` is then normally 137.
CliResult CliProcess::finish(std::chrono::milliseconds timeout) {
  CliResult r;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (running()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status_, 0);
      ended_ = true;
      r.timedOut = true;
      ADD_FAILURE() << "zoroduzo-cli did not end within " << timeout.count() << " ms";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  r.exitCode = ExitCode(status_);
  r.out = out();
  r.err = err();
  return r;
}

std::string CliProcess::out() const { return ReadFile(files_.file("stdout")); }
std::string CliProcess::err() const { return ReadFile(files_.file("stderr")); }

std::unique_ptr<CliProcess> CliRunner::start(const std::vector<std::string>& args,
                                             const std::string& stdinText) const {
  std::vector<std::string> argv = {ZORODUZO_CLI_BIN};
  // The "--service" option is placed before the caller's arguments.
  if (!service.empty()) argv.insert(argv.end(), {"--service", service});
  argv.insert(argv.end(), args.begin(), args.end());
  // HOME falls back to `dataHome`, and PATH is fixed, so nothing comes from the test's own
  // environment.
  std::vector<std::string> envs = {"HOME=" + (home.empty() ? dataHome : home),
                                   "XDG_DATA_HOME=" + dataHome, "PATH=/usr/bin:/bin"};
  // Sanitizer builds run the program with the settings the test run was given.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* v = std::getenv(name)) envs.push_back(std::string(name) + "=" + v);
  // Extra settings are appended last, after the built-in ones.
  envs.insert(envs.end(), env.begin(), env.end());
  return std::make_unique<CliProcess>(argv, envs, stdinText);
}

CliResult CliRunner::run(const std::vector<std::string>& args,
                         const std::string& stdinText) const {
  return start(args, stdinText)->finish(timeout);
}

}  // namespace zd::test
