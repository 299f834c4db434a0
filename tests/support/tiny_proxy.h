#pragma once
// A real HTTP proxy for tests: tinyproxy in the foreground on a free loopback port, optionally
// with one basic-auth user. Skip the test when Binary() is null.
#include <sys/types.h>

#include <string>

#include "core/options.h"
#include "support/fakes.h"

namespace zd::test {

class TinyProxy {
 public:
  static const char* Binary();  // the tinyproxy program, or nullptr when not installed
  // Starts the proxy and waits until it accepts connections. `user` empty: no authentication.
  explicit TinyProxy(const std::string& user = {}, const std::string& password = {});
  ~TinyProxy();
  TinyProxy(const TinyProxy&) = delete;
  TinyProxy& operator=(const TinyProxy&) = delete;
  int port() const { return port_; }
  // Default options that go through this proxy, with basic authentication when `user` is set.
  TUserOptions Options(const std::string& user = {}, const std::string& password = {}) const {
    TUserOptions o = DefaultUserOptions();
    o.UseProxy = true;
    o.ProxyServer = "127.0.0.1";
    o.ProxyPort = port_;
    o.Authenticate = !user.empty();
    o.ProxyUser = user;
    o.ProxyPassword = password;
    return o;
  }

 private:
  TempDir dir_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace zd::test
