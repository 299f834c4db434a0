/*
 * Checks the multipart pieces built for one segment upload: the boundary made from a local time,
 * and the head and tail that wrap the segment's bytes. Each is compared byte for byte with golden
 * text.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "upload/segment_body.h"

namespace zd {
namespace {

// The boundary is eight hyphens and then the local time as month, day, two-digit year, hour,
// minute, second and three-digit milliseconds. For example, 7 March 2026 09:05:03.042 gives
// 030726, 090503 and 042.
TEST(SegmentBody, BoundaryIsEightHyphensAndTheLocalInstant) {
  std::tm tm{};
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 2;  // March
  tm.tm_mday = 7;
  tm.tm_hour = 9;
  tm.tm_min = 5;
  tm.tm_sec = 3;
  tm.tm_isdst = -1;
  auto t = std::chrono::system_clock::from_time_t(std::mktime(&tm)) + std::chrono::milliseconds(42);
  EXPECT_EQ(MakeBoundary(t), "--------030726090503042");
}

TEST(SegmentBody, MultiSegmentBodyIsByteExact) {
  SegmentBodyFields f;
  f.PartFileName = "/home/u/.local/share/x/incompleted/a b.txt.part2";
  f.ResumableFileId = 4711;
  f.ResumableFirstByte = 204800;
  // Each delimiter line puts two hyphens before the boundary passed in, so this ten-hyphen text
  // comes from an eight-hyphen boundary. The file bytes go between Head and Tail.
  SegmentBody b = BuildSegmentBody("--------121226101112013", f);
  const std::string golden =
      "----------121226101112013\r\n"
      "Content-Disposition: form-data; name=\"FilePart\"; "
      "filename=\"/home/u/.local/share/x/incompleted/a b.txt.part2\"\r\n"
      "Content-Type: application/octet-stream\r\n"
      "\r\n"
      "DATA"
      "\r\n"
      "----------121226101112013\r\n"
      "Content-Disposition: form-data; name=\"resumableFileId\"\r\n"
      "\r\n"
      "4711\r\n"
      "----------121226101112013\r\n"
      "Content-Disposition: form-data; name=\"resumableFirstByte\"\r\n"
      "\r\n"
      "204800\r\n"
      "----------121226101112013\r\n"
      "Content-Disposition: form-data; name=\"EmptyField\"\r\n"
      "\r\n"
      "\r\n"
      "\r\n"
      "----------121226101112013--\r\n";
  EXPECT_EQ(b.Head + "DATA" + b.Tail, golden);
  // length(n) gives the full body size for n file bytes; here that is the golden text with its
  // four bytes of DATA.
  EXPECT_EQ(b.length(4), static_cast<int64_t>(golden.size()));
  EXPECT_EQ(b.ContentType, "multipart/form-data; boundary=--------121226101112013");
}

TEST(SegmentBody, OneSegmentFileHasNoResumableFieldsAndQuotesAreDefused) {
  SegmentBodyFields f;
  f.PartFileName = "/tmp/say \"hi\"\r\n.txt";
  // With no file id or first byte set, only the file part and the closing EmptyField part are
  // written. A quote, CR and LF in the name become %22, %0D and %0A, so the name cannot end the
  // quoted header.
  SegmentBody b = BuildSegmentBody("B", f);
  EXPECT_EQ(b.Head,
            "--B\r\nContent-Disposition: form-data; name=\"FilePart\"; "
            "filename=\"/tmp/say %22hi%22%0D%0A.txt\"\r\n"
            "Content-Type: application/octet-stream\r\n\r\n");
  EXPECT_EQ(b.Tail,
            "\r\n--B\r\nContent-Disposition: form-data; name=\"EmptyField\"\r\n\r\n\r\n"
            "\r\n--B--\r\n");
}

}  // namespace
}  // namespace zd
