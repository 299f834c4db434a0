#pragma once
// Runs zoroduzo-cli in a test as a user runs it: its own process, a private data folder, text on
// standard input, and the exit code and both outputs afterwards. The child sees only the
// environment set here (plus the sanitizer settings of the test run), never the test's own
// HOME or proxy settings.
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/fakes.h"

namespace zd::test {

struct CliResult {
  int exitCode = -1;  // the program's exit code; 128 + signal number when a signal ended it
  std::string out, err;
  bool timedOut = false;  // killed after CliRunner::timeout
  // Both outputs, for texts that may go to either.
  std::string all() const { return out + err; }
};

// One started program; it is killed and reaped when the object goes.
class CliProcess {
 public:
  CliProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const std::string& stdinText);
  ~CliProcess();
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Whether the program still runs (reaps it when it has ended).
  bool running();
  void kill(int signal);
  // Waits for the end, at most `timeout` (then kills it); returns the result.
  CliResult finish(std::chrono::milliseconds timeout);
  // What the program has written so far.
  std::string out() const;
  std::string err() const;

 private:
  TempDir files_;  // stdin, stdout and stderr of the program
  pid_t pid_ = -1;
  int status_ = 0;
  bool ended_ = false;
};

struct CliRunner {
  std::string dataHome;  // XDG_DATA_HOME, and HOME unless `home` is set
  std::string service;   // when set, "--service URL" goes before the arguments
  std::string home;      // HOME; empty: dataHome
  std::vector<std::string> env;  // further "NAME=value" settings
  // A safety cap for a program that hangs; no test depends on how long a run takes.
  std::chrono::milliseconds timeout{std::chrono::minutes(5)};

  // Runs the program to its end.
  CliResult run(const std::vector<std::string>& args, const std::string& stdinText = "") const;
  // Starts the program and returns at once (to interrupt it in the middle).
  std::unique_ptr<CliProcess> start(const std::vector<std::string>& args,
                                    const std::string& stdinText = "") const;
};

}  // namespace zd::test
