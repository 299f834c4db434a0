/*
 * Table tests for the size texts the browser shows: a byte count as kilobytes with thousands
 * commas, the free-space bar's position, colour and text, and the per-file size limit caption.
 * Each case feeds one function and compares its result directly.
 */
#include "browser/size_text.h"

#include <gtest/gtest.h>

namespace zd {
namespace {

// Kilobytes are bytes / 1024 rounded half to even: 1536 (1.5) goes up to 2, 2560 (2.5) down to 2,
// 3584 (3.5) up to 4, and 1234567890 (1205632.7) becomes 1,205,633.
TEST(SizeText, SizeWithComma) {
  const struct {
    int64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 KB"},
      {500, "0 KB"},
      {512, "0 KB"},  // half to even
      {513, "1 KB"},
      {1536, "2 KB"},
      {2560, "2 KB"},
      {3584, "4 KB"},
      {1023 * 1024, "1,023 KB"},
      {999999 * 1024LL, "999,999 KB"},
      {1000 * 1024, "1,000 KB"},
      {1234567890, "1,205,633 KB"},
      {INT64_MAX, "9,007,199,254,740,992 KB"},
  };
  // INT64_MAX gives exactly 2^53 KB, which is what 2^63 as a double divided by 1024 yields.
  for (const auto& c : cases) EXPECT_EQ(SizeWithComma(c.bytes), c.text) << c.bytes;
}

// Position is the used share, (limit - free) * 100 / limit, held to 0..100. Colour follows the
// free share: up to 10 % red, up to 40 % yellow, above that blue. For example, 1153434 bytes free
// of 10 MB is 11 % free, so the position is 89 and the colour yellow.
TEST(SizeText, SpaceBar) {
  const int64_t MB = 1048576;
  const struct {
    const char* label;
    int64_t limit, free;
    char sep;
    int position;
    RGB color;
    const char* text;
  } cases[] = {
      {"no limit", 0, 5 * MB, '.', 0, kSpaceBarBlue, "0 MB"},
      {"free above limit", 100 * MB, 200 * MB, '.', 0, kSpaceBarBlue, "200 MB"},
      {"5 % free", 100 * MB, 5 * MB, '.', 95, kSpaceBarRed, "5 MB"},
      {"40 % free", 100 * MB, 40 * MB, '.', 60, kSpaceBarYellow, "40 MB"},
      {"41 % free", 100 * MB, 41 * MB, '.', 59, kSpaceBarBlue, "41 MB"},
      {"10 % free", 100 * MB, 10 * MB, '.', 90, kSpaceBarRed, "10 MB"},
      {"11 % free", 100 * MB, 11 * MB, '.', 89, kSpaceBarYellow, "11 MB"},
      {"overdrawn", 100 * MB, -10 * MB, '.', 100, kSpaceBarRed, "-10 MB"},
      {"one gigabyte", 2048 * MB, 1073741824, '.', 50, kSpaceBarBlue, "1024 MB"},
      {"one decimal", 10 * MB, 1153434, '.', 89, kSpaceBarYellow, "1.1 MB"},
      {"locale comma", 10 * MB, 1153434, ',', 89, kSpaceBarYellow, "1,1 MB"},
      {"huge free space does not overflow", INT64_MAX / 50, INT64_MAX / 100, '.', 50, kSpaceBarBlue,
       "87960930222.1 MB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const SpaceBarState s = ComputeSpaceBar(c.limit, c.free, c.sep);
    EXPECT_EQ(s.position, c.position);
    // With no limit, only position 0 and the text are checked, and the text reads 0 MB whatever is
    // free.
    if (c.limit != 0) {
      EXPECT_EQ(s.color, c.color);
    }
    EXPECT_EQ(s.freeText, c.text);
  }
}

// Megabytes round half to even, as in SizeWithComma: 2.5 MB shows 2 and 3.5 MB shows 4.
TEST(SizeText, SizeLimitCaption) {
  const struct {
    int64_t bytes;
    const char* number;
  } cases[] = {{0, "0"},
               {100 * 1048576LL, "100"},
               {5 * 524288LL, "2"},
               {7 * 524288LL, "4"},
               {2147483648LL, "2048"}};
  for (const auto& c : cases)
    EXPECT_EQ(SizeLimitCaption(c.bytes),
              std::string("Please note: Size limit ") + c.number + " MB per file");
}

}  // namespace
}  // namespace zd
