// One segment post against a scripted server: which addresses are refused, the overall
// deadline of a post, and a post sent again on a new connection.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "core/event_log.h"
#include "core/transfer_deadline.h"
#include "support/canned_http_server.h"
#include "support/fakes.h"
#include "upload/segment_upload.h"

namespace zd {
namespace {

// Deleter so that the fixture's unique_ptr frees its curl handle with curl_easy_cleanup.
struct CurlFree {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

const std::string kAccepted = test::CannedHttpServer::Reply(
    200, "OK", "text/html", "<html>Your upload has successfully completed</html>");

struct PostFixture : ::testing::Test {
  test::TempDir dir;
  std::unique_ptr<CURL, CurlFree> curl{curl_easy_init()};
  std::string part = dir.file("f.bin.part0");
  // Boundary B0 with file id 7 and first byte 0; the constructor writes the 300-byte part file the
  // body refers to.
  SegmentBody body = BuildSegmentBody("B0", {part, 7, 0});
  int64_t delivered = 0;
  PostProgress progress;
  PostFixture() {
    test::WriteFile(part, std::string(300, 'p'));
    // delivered adds each body byte read and takes back what a rewind returns, so it holds the net
    // number of bytes sent.
    progress.onBodyRead = [this](size_t n) { delivered += static_cast<int64_t>(n); };
    progress.onRewind = [this](int64_t back) { delivered -= back; };
  }
  PostAnswer post(const std::string& url, SegmentTransferSettings s = {}) {
    return PostSegment(curl.get(), url, body, part, s, progress);
  }
};

TEST_F(PostFixture, AddressesOtherThanHttpAreRefusedBeforeAnyByteGoesOut) {
  test::CannedHttpServer server;
  const std::string hostPort = "127.0.0.1:" + std::to_string(server.port());
  struct Case {
    const char* name;
    std::string url;
  } cases[] = {
      {"gopher to a chosen host and port", "gopher://" + hostPort + "/_HELO%20x"},
      {"local file", "file:///etc/passwd"},
      {"ftp", "ftp://" + hostPort + "/x"},
      {"upper-case scheme of another protocol", "DICT://" + hostPort + "/x"},
      {"no scheme", hostPort + "/upload"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      post(c.url);
      FAIL() << "posted";
    } catch (const std::runtime_error& e) {
      const std::string m = e.what();
      // Every refusal message starts with this text. The second check makes sure the local file's
      // contents never reach the message.
      EXPECT_EQ(m.rfind("Upload address refused, only http and https are allowed: ", 0), 0u) << m;
      EXPECT_EQ(m.find("root:"), std::string::npos) << "no byte of the file is read";
    }
  }
  // A refused address opens no connection and reads no body byte.
  EXPECT_EQ(server.connections(), 0);
  EXPECT_EQ(delivered, 0);
}

TEST_F(PostFixture, HttpAddressesOfAnyLetterCaseArePosted) {
  test::CannedHttpServer server;
  server.reply(kAccepted);
  // Swaps the lower-case scheme for HTTP, so the scheme check must ignore letter case.
  const std::string url = "HTTP" + server.url().substr(4) + "/upload";
  EXPECT_NE(post(url).Text.find(kUploadSuccessPhrase), std::string::npos);
}

TEST_F(PostFixture, DrippingAnswerEndsAtTheOverallDeadline) {
  test::CannedHttpServer server;
  // The answer's head at once, then a byte every 200 ms: never a stall of a second, but far
  // longer in all than the deadline of a 1 s time-out.
  server.reply(test::CannedHttpServer::kDrip +
               test::CannedHttpServer::Reply(200, "OK", "text/html",
                                             std::string(300, ' ') + kUploadSuccessPhrase));
  SegmentTransferSettings s;
  // Gaps of 200 ms never reach a 1 s read time-out, so only the deadline of the whole post can end
  // it.
  s.ReadTimeoutSec = 1;
  try {
    post(server.url() + "/upload", s);
    FAIL() << "a dripping answer was waited for to its end";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Operation timed out after ", 0), 0u) << e.what();
  }
}

TEST(TransferDeadline, ASegmentAtTheSpeedLimitStillFits) {
  struct Case {
    const char* name;
    int64_t bytes, limitBps, expectedMs;
  } cases[] = {
      {"nothing to send: the time-outs alone", 0, 0, 120000},
      {"1 MiB at the slowest average rate", 1 << 20, 0, 120000 + 512000},
      {"1 MiB held to 1 KiB/s", 1 << 20, 1024, 120000 + 1024000},
      {"a speed limit above the slowest rate changes nothing", 1 << 20, 1 << 20, 120000 + 512000},
  };
  // The deadline is the two time-outs added (120000 ms) plus the bytes at the lower of the limit
  // and 2048 bytes per second. So 1 MiB takes 512000 ms at 2048 B/s and 1024000 ms at 1024 B/s,
  // and a limit of 0 uses 2048 B/s.
  for (const auto& c : cases)
    EXPECT_EQ(TransferDeadlineMs(60000, 60000, c.bytes, c.limitBps), c.expectedMs) << c.name;
}

TEST_F(PostFixture, KeptConnectionFoundClosedIsPostedAgainFromTheStart) {
  test::CannedHttpServer server;
  server.reply(kAccepted);
  server.reply(test::CannedHttpServer::kDrop);  // the kept connection closes under the post
  server.reply(kAccepted);
  const std::string url = server.url() + "/upload";
  // The first post opens connection 1 and leaves it open for the next post.
  post(url);
  delivered = 0;
  // The second post's first attempt meets the dropped connection. It is then sent again from the
  // start on connection 2, which is why three requests are recorded.
  const PostAnswer again = post(url);

  EXPECT_NE(again.Text.find(kUploadSuccessPhrase), std::string::npos);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2].connection, 2);
  EXPECT_EQ(requests[2].body, body.Head + std::string(300, 'p') + body.Tail);
  // delivered was reset after the first post, and the rewind takes back the bytes of the failed
  // attempt.
  EXPECT_EQ(delivered, body.length(300)) << "the bytes sent twice are counted once";
}

}  // namespace
}  // namespace zd
