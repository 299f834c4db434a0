// Calls through a real HTTP proxy on loopback (tinyproxy) with basic authentication.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "service/soap_desktop_app.h"
#include "support/canned_http_server.h"
#include "support/fakes.h"

// Declared here so that posix_spawn can pass the test's own environment on to tinyproxy.
extern char** environ;

namespace zd {
namespace {

// Binds to port 0 on loopback so the kernel picks an unused port, then reads that port back with
// getsockname. The socket is closed before returning, and the port number comes back in host byte
// order.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// Succeeds only if a TCP connect to that loopback port is accepted. The constructor polls with it
// until tinyproxy is listening.
bool Accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// tinyproxy in the foreground on a free loopback port, with one basic-auth user.
class TinyProxy {
 public:
  // Checks two fixed paths and returns the first that is executable, or nullptr if neither is. The
  // tests skip themselves when this returns nullptr.
  static const char* Binary() {
    for (const char* p : {"/usr/bin/tinyproxy", "/usr/sbin/tinyproxy"})
      if (::access(p, X_OK) == 0) return p;
    return nullptr;
  }
  TinyProxy() {
    // The port has to be chosen before the configuration is written, because the configuration's
    // Port line carries it.
    port_ = FreePort();
    test::WriteFile(dir_.file("tinyproxy.conf"),
                    "Port " + std::to_string(port_) +
                        "\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 60\nMaxClients 20\n"
                        "LogLevel Critical\nBasicAuth alice s3cret\n");
    const std::string conf = dir_.file("tinyproxy.conf");
    // -d keeps tinyproxy in the foreground, so pid_ is the proxy itself and the destructor's kill
    // and waitpid reach it.
    const char* argv[] = {Binary(), "-d", "-c", conf.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The proxy's output goes to /dev/null so it does not mix with the test output.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int rc =
        ::posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The file actions are already destroyed here, so a failed spawn throws without leaking them.
    if (rc != 0) throw std::runtime_error("cannot start tinyproxy");
    // Waits at most 200 × 25 ms = 5 s for the port to accept. If it never does, the constructor
    // returns anyway and the failure shows up at the first call.
    for (int i = 0; i < 200 && !Accepts(port_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  // Sends SIGTERM and then reaps the child with waitpid, so the proxy is gone before the next test
  // starts its own.
  ~TinyProxy() {
    ::kill(pid_, SIGTERM);
    int status;
    ::waitpid(pid_, &status, 0);
  }
  int port() const { return port_; }

 private:
  test::TempDir dir_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// A 200 text/xml SOAP envelope whose only value is true, which hasRightUpload must report as true.
std::string Ok() {
  return test::CannedHttpServer::Reply(
      200, "OK", "text/xml",
      "<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body><r><x>true</x>"
      "</r></e:Body></e:Envelope>");
}

TEST(SoapThroughProxy, BasicAuthenticationAndItsRefusal) {
  if (!TinyProxy::Binary()) GTEST_SKIP() << "tinyproxy is not installed";
  TinyProxy proxy;
  test::CannedHttpServer origin;
  // The endpoint is the canned origin on loopback. The options below route the call through the
  // proxy explicitly, with the credentials the proxy was configured with.
  const ServiceEndpoint ep{origin.url() + "/servlet/services/DesktopApp", "urn:ns"};
  TUserOptions o = DefaultUserOptions();
  o.UseProxy = true;
  o.ProxyServer = "127.0.0.1";
  o.ProxyPort = proxy.port();
  o.Authenticate = true;
  o.ProxyUser = "alice";
  o.ProxyPassword = "s3cret";

  origin.reply(Ok());
  EXPECT_TRUE(CreateServiceProxy(o, ep)->hasRightUpload());
  const auto reqs = origin.requests();
  ASSERT_EQ(reqs.size(), 1u);
  // tinyproxy adds a Via header naming itself, so this proves the request went through the proxy
  // and not directly to the origin.
  EXPECT_NE(reqs[0].header("Via").find("tinyproxy"), std::string::npos) << reqs[0].head;
  EXPECT_EQ(reqs[0].header("SOAPAction"), "\"\"");
  EXPECT_EQ(reqs[0].header("Content-Type"), "text/xml");

  // A refusal is the proxy's status failure (tinyproxy answers 401 or 407 by version), also
  // when the proxy resets the connection after its answer.
  auto isRefusal = [&](const std::string& m) {
    // The exact message form is "reason (code) - 'url'". Either status is accepted because the
    // proxy's version decides which one it sends.
    return m == "Proxy Authentication Required (407) - '" + ep.url + "'" ||
           m == "Unauthorized (401) - '" + ep.url + "'";
  };
  // With a wrong password the proxy refuses and never forwards the request to the origin.
  o.ProxyPassword = "wrong";
  try {
    CreateServiceProxy(o, ep)->hasRightUpload();
    // Reached only if no ServiceError was thrown.
    ADD_FAILURE();
  } catch (const ServiceError& e) {
    EXPECT_TRUE(isRefusal(e.what())) << e.what();
  }
  o.Authenticate = false;  // credentials are only sent when asked for
  // The correct password is still in the options, but with Authenticate off it is not sent, so the
  // proxy refuses this call too.
  o.ProxyPassword = "s3cret";
  try {
    CreateServiceProxy(o, ep)->hasRightUpload();
    ADD_FAILURE();
  } catch (const ServiceError& e) {
    EXPECT_TRUE(isRefusal(e.what())) << e.what();
  }
  // Still one request: neither refused call reached the origin.
  EXPECT_EQ(origin.requests().size(), 1u);
}

// Without a proxy of its own a call follows the system's setting: HTTP_PROXY is read as well as
// http_proxy, and loopback addresses bypass it.
TEST(SoapThroughProxy, SystemProxySettingWithLoopbackBypass) {
  if (!TinyProxy::Binary()) GTEST_SKIP() << "tinyproxy is not installed";
  TinyProxy proxy;
  test::CannedHttpServer origin;
  // http_proxy is saved so it can be restored, then unset so that only the uppercase HTTP_PROXY is
  // in effect. This shows the uppercase form is the one being read.
  const std::string saved = std::getenv("http_proxy") ? std::getenv("http_proxy") : "";
  ::unsetenv("http_proxy");
  ::setenv("HTTP_PROXY", ("http://127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);

  origin.reply(Ok());
  EXPECT_TRUE(CreateServiceProxy(DefaultUserOptions(),
                                 {origin.url() + "/servlet/services/DesktopApp", "urn:ns"})
                  ->hasRightUpload());
  // An empty Via shows that the loopback origin was reached directly, bypassing the proxy.
  EXPECT_EQ(origin.requests().at(0).header("Via"), "");

  // 127.0.0.2 is not on the bypass list: the proxy answers (it wants credentials).
  const std::string other =
      "http://127.0.0.2:" + std::to_string(origin.port()) + "/servlet/services/DesktopApp";
  try {
    CreateServiceProxy(DefaultUserOptions(), {other, "urn:ns"})->hasRightUpload();
    ADD_FAILURE();
  } catch (const ServiceError& e) {
    // Any 40x status in the message is enough, since the proxy answers 401 or 407 depending on its
    // version.
    EXPECT_NE(std::string(e.what()).find("(40"), std::string::npos) << e.what();
  }
  ::unsetenv("HTTP_PROXY");
  // An empty saved value is not restored, so an unset http_proxy and an empty one both end up
  // unset.
  if (!saved.empty()) ::setenv("http_proxy", saved.c_str(), 1);
}

}  // namespace
}  // namespace zd
