// The bytes of one segment post on the wire, whether the segment is read from its part file or
// sent from the bytes kept in memory since the cut.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include "support/canned_http_server.h"
#include "support/fakes.h"
#include "upload/segment_upload.h"

namespace zd {
namespace {

TEST(PostSegment, SendsTheSameBodyFromThePartFileOrFromMemory) {
  test::TempDir dir;
  std::string data;
  for (int i = 0; i < 700000; ++i) data += static_cast<char>(i * 7 + i / 251);
  const std::string partFile = dir.file("inc/movie.bin.part3");
  struct Case {
    const char* name;
    bool inMemory;
  } cases[] = {{"read from the part file", false}, {"kept in memory", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFile(partFile, c.inMemory ? "" : data);  // in memory: the file is not read
    test::CannedHttpServer server;
    server.reply(test::CannedHttpServer::Reply(200, "OK", "text/html", kUploadSuccessPhrase));
    SegmentBody body = BuildSegmentBody("--------121226101112123", {partFile, 42, 3 * 700000});
    if (c.inMemory) body.FileBytes = std::make_shared<std::vector<char>>(data.begin(), data.end());
    size_t delivered = 0;
    PostProgress progress;
    progress.onBodyRead = [&](size_t n) { delivered += n; };
    CURL* curl = curl_easy_init();
    PostAnswer a = PostSegment(curl, server.url() + "/upload", body, partFile,
                               SegmentTransferSettings{}, progress);
    curl_easy_cleanup(curl);
    EXPECT_EQ(a.Status, 200);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    const std::string expected = body.Head + data + body.Tail;
    EXPECT_TRUE(r.body == expected) << "a body of " << r.body.size() << " bytes";
    EXPECT_EQ(r.header("Content-Length"), std::to_string(body.length(data.size())));
    EXPECT_EQ(delivered, r.body.size());
  }
}

}  // namespace
}  // namespace zd
