/*
 * Runs tinyproxy as a child process for tests that need a real proxy. The constructor picks a free
 * loopback port, writes a configuration file into the fixture's temporary folder, spawns the
 * program in the foreground with its output discarded, and polls the port for about 5 s (200 tries
 * 25 ms apart), returning without error even if it never accepts. The destructor sends SIGTERM and
 * reaps the process.
 */
#include "support/tiny_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace zd::test {
namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  return a;
}

// Binding to port 0 makes the kernel choose an unused port; the socket is closed again and only
// the number is kept for the configuration.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = Loopback(0);
  socklen_t len = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// A completed connect means something listens on the port.
bool Accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = Loopback(port);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

const char* TinyProxy::Binary() {
  // Returns the first of the two paths that is executable.
  for (const char* p : {"/usr/bin/tinyproxy", "/usr/sbin/tinyproxy"})
    if (::access(p, X_OK) == 0) return p;
  return nullptr;
}

TinyProxy::TinyProxy(const std::string& user, const std::string& password) {
  port_ = FreePort();
  std::string conf = "Port " + std::to_string(port_) +
                     "\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 60\nMaxClients 20\n"
                     "LogLevel Critical\n";
  // BasicAuth is added only for a non-empty user.
  if (!user.empty()) conf += "BasicAuth " + user + " " + password + "\n";
  WriteFile(dir_.file("tinyproxy.conf"), conf);
  const std::string confPath = dir_.file("tinyproxy.conf");
  // confPath is a named string because argv holds its c_str(); "-d" keeps tinyproxy in the
  // foreground, so pid_ is the proxy itself and the destructor can reap it.
  const char* argv[] = {Binary(), "-d", "-c", confPath.c_str(), nullptr};
  if (!argv[0]) throw std::runtime_error("tinyproxy is not installed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const int rc =
      ::posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start tinyproxy");
  // Start-up wait of an external program, not a test's timing.
  for (int i = 0; i < 200 && !Accepts(port_); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
}

TinyProxy::~TinyProxy() {
  ::kill(pid_, SIGTERM);
  int status;
  ::waitpid(pid_, &status, 0);
}

}  // namespace zd::test
