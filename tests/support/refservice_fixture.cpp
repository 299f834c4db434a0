/*
 * Runs the reference service as a child process for integration tests and talks to it over HTTP on
 * loopback. The constructor makes a temporary data folder, spawns the program with its stdout on a
 * pipe, reads the port from the first printed line, then polls until HTTP requests get an answer.
 * A failure after the spawn kills the child, removes the folder and throws. pid_, port_ and
 * dataDir_ are shared by construction, the admin helper and the destructor, which reuses
 * stopAndClean. Counter reads one named value from the admin counters text.
 */
#include "support/refservice_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include <httplib.h>

extern char** environ;

namespace zd::test {

namespace {

// Reads the first line the service prints, giving up after `timeoutMs` of silence.
std::string readFirstLine(int fd, int timeoutMs) {
  // Bytes are read one at a time, and poll waits up to timeoutMs before each one, so the limit is
  // on silence between bytes, not on the whole line; nothing after the newline is consumed.
  std::string line;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, timeoutMs);
    if (r <= 0) throw std::runtime_error("refservice did not print its address in time");
    char c;
    ssize_t n = ::read(fd, &c, 1);
    // read returns 0 once every write end is closed, for example when the child exits; the partial
    // line goes into the message.
    if (n <= 0) throw std::runtime_error("refservice ended before printing its address: " + line);
    if (c == '\n') return line;
    line.push_back(c);
  }
}

// Kills and reaps the service, then removes its data folder.
void stopAndClean(int& pid, std::string& dataDir) {
  // Both arguments are reset, so a second call does nothing; remove_all with an error_code does
  // not throw, which matters when this runs from the destructor.
  if (pid > 0) {
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
  }
  if (!dataDir.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
    dataDir.clear();
  }
}

}  // namespace

RefService::RefService(std::vector<std::string> extraArgs) {
  char tmpl[] = "/tmp/zd-refservice-XXXXXX";
  if (!::mkdtemp(tmpl)) throw std::runtime_error("cannot create a temporary data folder");
  dataDir_ = tmpl;

  int pipeFds[2];
  // Close-on-exec keeps both pipe ends out of the child; the dup2 below still gives it the write
  // end as stdout, because a duplicated descriptor does not inherit that flag.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");

  // Port 0 lets the service pick a free port, which it reports in its first line.
  std::vector<std::string> args = {ZORODUZO_REFSERVICE_BIN, "--port", "0", "--data", dataDir_, "--exit-with-parent"};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  std::vector<char*> argv;
  // argv points into the strings of args, so args must outlive the spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  // The parent's write end is already closed, so if the child dies before printing, read sees end
  // of file instead of waiting out the timeout.
  if (rc != 0) {
    ::close(pipeFds[0]);
    std::filesystem::remove_all(dataDir_);
    throw std::runtime_error(std::string("cannot start ") + ZORODUZO_REFSERVICE_BIN);
  }
  pid_ = pid;

  try {
    const std::string line = readFirstLine(pipeFds[0], 20000);
    const std::string prefix = "listening on 127.0.0.1:";
    if (line.rfind(prefix, 0) != 0) throw std::runtime_error("unexpected first line: " + line);
    port_ = std::stoi(line.substr(prefix.size()));
  } catch (...) {
    ::close(pipeFds[0]);
    stopAndClean(pid_, dataDir_);
    throw;
  }
  // The service ignores SIGPIPE, so closing our end only silences its later output.
  ::close(pipeFds[0]);

  // The socket listens before the address is printed; wait until requests are served.
  httplib::Client probe("127.0.0.1", port_);
  probe.set_connection_timeout(1);
  // Up to 200 tries 25 ms apart, each with a 1 s connection limit; any HTTP answer, whatever its
  // status, counts as ready.
  for (int i = 0; i < 200; ++i) {
    if (auto res = probe.Get("/")) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  stopAndClean(pid_, dataDir_);
  throw std::runtime_error("refservice does not answer");
}

RefService::~RefService() { stopAndClean(pid_, dataDir_); }

std::string RefService::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string RefService::endpoint() const { return url() + "/servlet/services/DesktopApp"; }

std::string RefService::admin(const std::string& pathAndQuery, const std::string& body) const {
  httplib::Client cli("127.0.0.1", port_);
  // Admin requests may take long, so the read limit is 120 s; no answer and a non-2xx status both
  // throw.
  cli.set_read_timeout(120);
  auto res = cli.Post(pathAndQuery.c_str(), body, "text/plain");
  if (!res) throw std::runtime_error("admin request failed: " + pathAndQuery);
  if (res->status < 200 || res->status > 299)
    throw std::runtime_error("admin request " + pathAndQuery + " answered " +
                             std::to_string(res->status) + ": " + res->body);
  return res->body;
}

int64_t Counter(const RefService& rs, const std::string& name) {
  // A newline is put before the text so the first line matches the same key as the others, and the
  // trailing "=" stops a shorter name matching a longer one. Example: counters
  // "soap.getItems=3\nupload.accepted=1" with name "upload.accepted" find "\nupload.accepted=" and
  // stoll reads 1.
  const std::string text = "\n" + rs.admin("/admin/counters");
  const std::string key = "\n" + name + "=";
  const size_t at = text.find(key);
  return at == std::string::npos ? 0 : std::stoll(text.substr(at + key.size()));
}

}  // namespace zd::test
