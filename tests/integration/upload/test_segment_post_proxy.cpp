// Segment posts through a real HTTP proxy on loopback (tinyproxy): the proxy of the options with
// basic authentication, and without one the system's setting, as the service calls use it.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "support/canned_http_server.h"
#include "support/fakes.h"
#include "support/tiny_proxy.h"
#include "upload/segment_post.h"

namespace zd {
namespace {

using test::TinyProxy;

// Posts a small one-part segment to `url` with `settings`; throws what PostSegment throws.
PostAnswer PostSmallSegment(const std::string& url, const SegmentTransferSettings& settings) {
  test::TempDir dir;
  const std::string file = dir.file("photo.jpg");
  test::WriteFile(file, "0123456789");
  const SegmentBody body = BuildSegmentBody("--------121226101112123", {file, std::nullopt, 0});
  CURL* curl = curl_easy_init();
  try {
    PostAnswer a = PostSegment(curl, url, body, file, settings, PostProgress{});
    curl_easy_cleanup(curl);
    return a;
  } catch (...) {
    curl_easy_cleanup(curl);
    throw;
  }
}

TEST(SegmentPostThroughProxy, TheOptionsProxyWithBasicAuthentication) {
  if (!TinyProxy::Binary()) GTEST_SKIP() << "tinyproxy is not installed";
  TinyProxy proxy("alice", "s3cret");
  test::CannedHttpServer origin;
  TUserOptions o = proxy.Options("alice", "s3cret");

  origin.reply(test::CannedHttpServer::Reply(200, "OK", "text/html", kUploadSuccessPhrase));
  PostAnswer a = PostSmallSegment(origin.url() + "/upload", SegmentTransferSettings::FromOptions(o));
  EXPECT_NE(a.Text.find(kUploadSuccessPhrase), std::string::npos);
  ASSERT_EQ(origin.requests().size(), 1u);
  EXPECT_NE(origin.requests()[0].header("Via").find("tinyproxy"), std::string::npos);

  o.ProxyPassword = "wrong";  // refused by the proxy: the post never reaches the origin
  EXPECT_THROW(
      PostSmallSegment(origin.url() + "/upload", SegmentTransferSettings::FromOptions(o)),
      std::runtime_error);
  EXPECT_EQ(origin.requests().size(), 1u);
}

// Without a proxy of its own a post follows the system's setting like a service call:
// loopback addresses bypass it, other hosts go through it.
TEST(SegmentPostThroughProxy, SystemProxySettingWithLoopbackBypass) {
  if (!TinyProxy::Binary()) GTEST_SKIP() << "tinyproxy is not installed";
  TinyProxy proxy;
  test::CannedHttpServer origin;
  const std::string saved = std::getenv("http_proxy") ? std::getenv("http_proxy") : "";
  ::unsetenv("http_proxy");
  ::setenv("HTTP_PROXY", ("http://127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);

  origin.reply(test::CannedHttpServer::Reply(200, "OK", "text/html", kUploadSuccessPhrase));
  PostSmallSegment(origin.url() + "/upload", SegmentTransferSettings{});
  ASSERT_EQ(origin.requests().size(), 1u);
  EXPECT_EQ(origin.requests()[0].header("Via"), "");

  // Nothing listens on 127.0.0.2. Directly that would be a failure to connect to it; through
  // the proxy the client connects only to the proxy, which fails the post its own way.
  try {
    PostSmallSegment("http://127.0.0.2:" + std::to_string(origin.port()) + "/upload",
                     SegmentTransferSettings{});
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).find("127.0.0.2"), std::string::npos) << e.what();
  }
  ::unsetenv("HTTP_PROXY");
  if (!saved.empty()) ::setenv("http_proxy", saved.c_str(), 1);
}

}  // namespace
}  // namespace zd
