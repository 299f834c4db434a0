// Calls through a real HTTP proxy on loopback (tinyproxy) with basic authentication.
#include <gtest/gtest.h>

#include <cstdlib>

#include "service/soap_desktop_app.h"
#include "support/canned_http_server.h"
#include "support/fakes.h"
#include "support/tiny_proxy.h"

namespace zd {
namespace {

using test::TinyProxy;

std::string Ok() {
  return test::CannedHttpServer::Reply(
      200, "OK", "text/xml",
      "<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body><r><x>true</x>"
      "</r></e:Body></e:Envelope>");
}

TEST(SoapThroughProxy, BasicAuthenticationAndItsRefusal) {
  if (!TinyProxy::Binary()) GTEST_SKIP() << "tinyproxy is not installed";
  TinyProxy proxy("alice", "s3cret");
  test::CannedHttpServer origin;
  const ServiceEndpoint ep{origin.url() + "/servlet/services/DesktopApp", "urn:ns"};
  TUserOptions o = proxy.Options("alice", "s3cret");

  origin.reply(Ok());
  EXPECT_TRUE(CreateServiceProxy(o, ep)->hasRightUpload());
  const auto reqs = origin.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_NE(reqs[0].header("Via").find("tinyproxy"), std::string::npos) << reqs[0].head;
  EXPECT_EQ(reqs[0].header("SOAPAction"), "\"\"");
  EXPECT_EQ(reqs[0].header("Content-Type"), "text/xml");

  // A refusal is the proxy's status failure (tinyproxy answers 401 or 407 by version), also
  // when the proxy resets the connection after its answer.
  auto isRefusal = [&](const std::string& m) {
    return m == "Proxy Authentication Required (407) - '" + ep.url + "'" ||
           m == "Unauthorized (401) - '" + ep.url + "'";
  };
  o.ProxyPassword = "wrong";
  try {
    CreateServiceProxy(o, ep)->hasRightUpload();
    ADD_FAILURE();
  } catch (const ServiceError& e) {
    EXPECT_TRUE(isRefusal(e.what())) << e.what();
  }
  o.Authenticate = false;  // credentials are only sent when asked for
  o.ProxyPassword = "s3cret";
  try {
    CreateServiceProxy(o, ep)->hasRightUpload();
    ADD_FAILURE();
  } catch (const ServiceError& e) {
    EXPECT_TRUE(isRefusal(e.what())) << e.what();
  }
  EXPECT_EQ(origin.requests().size(), 1u);
}

// Without a proxy of its own a call follows the system's setting: HTTP_PROXY is read as well as
// http_proxy, and loopback addresses bypass it.
TEST(SoapThroughProxy, SystemProxySettingWithLoopbackBypass) {
  if (!TinyProxy::Binary()) GTEST_SKIP() << "tinyproxy is not installed";
  TinyProxy proxy("alice", "s3cret");
  test::CannedHttpServer origin;
  const std::string saved = std::getenv("http_proxy") ? std::getenv("http_proxy") : "";
  ::unsetenv("http_proxy");
  ::setenv("HTTP_PROXY", ("http://127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);

  origin.reply(Ok());
  EXPECT_TRUE(CreateServiceProxy(DefaultUserOptions(),
                                 {origin.url() + "/servlet/services/DesktopApp", "urn:ns"})
                  ->hasRightUpload());
  EXPECT_EQ(origin.requests().at(0).header("Via"), "");

  // 127.0.0.2 is not on the bypass list: the proxy answers (it wants credentials).
  const std::string other =
      "http://127.0.0.2:" + std::to_string(origin.port()) + "/servlet/services/DesktopApp";
  try {
    CreateServiceProxy(DefaultUserOptions(), {other, "urn:ns"})->hasRightUpload();
    ADD_FAILURE();
  } catch (const ServiceError& e) {
    EXPECT_NE(std::string(e.what()).find("(40"), std::string::npos) << e.what();
  }
  ::unsetenv("HTTP_PROXY");
  if (!saved.empty()) ::setenv("http_proxy", saved.c_str(), 1);
}

}  // namespace
}  // namespace zd
