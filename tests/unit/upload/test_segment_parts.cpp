/*
 * Checks how a file is planned into segments and how one segment is cut into its part file. During
 * the cut its bytes also feed a digest callback and, if asked, a kept buffer. It also checks how
 * the buffer pool and the store of finished part files reuse what they hold. CalcFileParts makes
 * the plan that GetFilePart, SegmentLength and SegmentFirstByte then read.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "support/fakes.h"
#include "upload/segment_parts.h"

namespace zd {
namespace {

// One planning case: the file size and segment option go in; the expected part count, part size
// and last segment length come out.
struct PlanCase {
  const char* name;
  int64_t size;
  int32_t segment;
  int32_t count;
  int32_t partSize;
  int64_t lastLength;
};

TEST(CalcFileParts, Table) {
  // With 102400-byte segments, 200000000 bytes would need 1954 parts, so the count is held at 1000
  // and the part size grows to 200000. Then 999 more bytes make a short 1001st part. A segment
  // option of 0 plans as 102400.
  const PlanCase cases[] = {
      {"three segments, short tail", 250000, 102400, 3, 102400, 45200},
      {"exactly two", 204800, 102400, 2, 102400, 102400},
      {"exactly one", 102400, 102400, 1, 102400, 102400},
      {"smaller than one segment", 10, 102400, 1, 102400, 10},
      {"empty file", 0, 102400, 0, 102400, 0},
      {"capped at 1000 even parts", 200000000, 102400, 1000, 200000, 200000},
      {"capped with a 1001st tail", 200000999, 102400, 1001, 200000, 999},
      {"unusable option falls back to default", 250000, 0, 3, 102400, 45200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SegmentPlan p = CalcFileParts(c.size, c.segment);
    EXPECT_EQ(p.PartCount, c.count);
    // An empty file has no parts, so there is no last segment to check.
    if (c.count > 0) {
      EXPECT_EQ(p.PartSize, c.partSize);
      EXPECT_EQ(SegmentLength(p, c.size, c.count - 1), c.lastLength);
      // Each segment starts at its index times the part size, whatever the length of the last one.
      EXPECT_EQ(SegmentFirstByte(p, c.count - 1), int64_t(c.count - 1) * c.partSize);
    }
  }
}

// Streamed through a small buffer or kept whole in memory (in a reused buffer that held a longer
// segment before), every part file, the kept bytes and the digest feed are the same.
TEST(GetFilePart, CutsEachSegmentAndHashesInOrder) {
  test::TempDir dir;
  std::string data;
  for (int i = 0; i < 2500; ++i) data += static_cast<char>('a' + i % 26);
  test::WriteFile(dir.file("report.pdf"), data);
  SegmentPlan plan = CalcFileParts(data.size(), 1000);
  ASSERT_EQ(plan.PartCount, 3);
  for (bool inMemory : {false, true}) {
    SCOPED_TRACE(inMemory ? "kept in memory" : "streamed");
    std::string seen, incompleted = dir.file(inMemory ? "kept" : "streamed");
    // The kept buffer starts longer than any segment and full of 'z'. A cut must resize it to
    // exactly its segment, not leave the old tail behind.
    SegmentBytes kept(5000, 'z');
    for (int k = 0; k < plan.PartCount; ++k) {
      CutPart cut = GetFilePart(
          dir.file("report.pdf"), plan, k, incompleted,
          [&](const char* p, size_t n) { seen.append(p, n); }, inMemory ? &kept : nullptr);
      EXPECT_EQ(cut.PartFileName, incompleted + "/report.pdf.part" + std::to_string(k));
      EXPECT_EQ(cut.FirstByte, k * 1000);
      // 2500 bytes in 1000-byte segments give two full parts and a 500-byte third.
      EXPECT_EQ(cut.Length, k < 2 ? 1000 : 500);
      EXPECT_EQ(test::ReadFile(cut.PartFileName), data.substr(k * 1000, 1000));
      if (inMemory) EXPECT_EQ(std::string(kept.begin(), kept.end()), data.substr(k * 1000, 1000));
    }
    // The digest callback must see every byte once, and in file order, across the three cuts.
    EXPECT_EQ(seen, data);
  }
}

TEST(SegmentBufferPool, LendsAtMostItsBuffersAndReusesThem) {
  // A pool of two buffers: the third take gets null rather than a new buffer.
  auto pool = SegmentBufferPool::Create(2);
  auto a = pool->take(), b = pool->take();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(pool->take(), nullptr) << "both are out";
  a->assign(100, 'x');
  SegmentBytes* first = a.get();
  a.reset();
  auto c = pool->take();
  EXPECT_EQ(c.get(), first) << "the returned buffer is lent again";
  // The buffer comes back with its allocation, so reusing it needs no new growth.
  EXPECT_EQ(c->capacity() >= 100, true);
  pool.reset();
  c.reset();  // outlives its pool: freed, not returned
  b.reset();
}

TEST(GetFilePart, ReplacesAStalePartFile) {
  test::TempDir dir;
  test::WriteFile(dir.file("a.bin"), std::string(10, 'x'));
  test::WriteFile(dir.file("inc/a.bin.part0"), std::string(5000, 'o'));
  // With four-byte segments of a 10-byte file, part 0 is "xxxx". The 5000-byte file left at that
  // name must be truncated, not overwritten in place.
  CutPart cut = GetFilePart(dir.file("a.bin"), CalcFileParts(10, 4), 0, dir.file("inc"));
  EXPECT_EQ(test::ReadFile(cut.PartFileName), "xxxx");
}

// A finished part file is moved aside and overwritten by a later cut: the new part file holds
// exactly its segment (a longer spare is cut back), and closing deletes the spares left.
TEST(PartFileSpares, ACutReusesASpareAndHoldsExactlyItsSegment) {
  test::TempDir dir;
  std::string data;
  for (int i = 0; i < 2500; ++i) data += static_cast<char>('a' + i % 26);
  test::WriteFile(dir.file("a.bin"), data);
  const SegmentPlan plan = CalcFileParts(data.size(), 1000);
  const std::string inc = dir.file("inc");
  // Room for one spare at a time.
  PartFileSpares spares(1);
  for (bool inMemory : {false, true}) {
    SCOPED_TRACE(inMemory ? "kept in memory" : "streamed");
    SegmentBytes kept;
    CutPart first = GetFilePart(dir.file("a.bin"), plan, 0, inc, {}, inMemory ? &kept : nullptr,
                                &spares);
    // keep renames the finished part file to its own name plus ".spare".
    ASSERT_TRUE(spares.keep(first.PartFileName, first.Length));
    EXPECT_FALSE(std::filesystem::exists(first.PartFileName)) << "the finished name is gone";
    EXPECT_EQ(test::ReadFile(first.PartFileName + ".spare"), data.substr(0, 1000));
    CutPart last = GetFilePart(dir.file("a.bin"), plan, 2, inc, {}, inMemory ? &kept : nullptr,
                               &spares);
    EXPECT_EQ(test::ReadFile(last.PartFileName), data.substr(2000)) << "cut back to 500 bytes";
    EXPECT_FALSE(std::filesystem::exists(first.PartFileName + ".spare")) << "the spare was used";
    // Removed so that the next pass starts with neither a spare nor a part file.
    std::filesystem::remove(last.PartFileName);
  }

  CutPart a = GetFilePart(dir.file("a.bin"), plan, 0, inc, {}, nullptr, &spares);
  CutPart b = GetFilePart(dir.file("a.bin"), plan, 1, inc, {}, nullptr, &spares);
  // a's spare fills the only place, so keeping b right after is refused.
  EXPECT_TRUE(spares.keep(a.PartFileName, a.Length));
  EXPECT_FALSE(spares.keep(b.PartFileName, b.Length)) << "no room: the caller deletes it";
  EXPECT_TRUE(std::filesystem::exists(b.PartFileName));
  std::filesystem::remove(b.PartFileName);
  spares.close();
  // inc is empty because a's file was moved to a spare that close deleted, and b's file was
  // removed above.
  EXPECT_TRUE(std::filesystem::is_empty(inc)) << "closing deletes the spares";
  CutPart c = GetFilePart(dir.file("a.bin"), plan, 1, inc, {}, nullptr, &spares);
  EXPECT_FALSE(spares.keep(c.PartFileName, c.Length)) << "closed spares take no more";
}

TEST(GetFilePart, MissingSourceNamesThePath) {
  test::TempDir dir;
  try {
    GetFilePart(dir.file("gone.txt"), CalcFileParts(10, 4), 0, dir.file("inc"));
    FAIL() << "no error";
  } catch (const PartFileError& e) {
    // The error text carries the path of the missing source.
    EXPECT_EQ(std::string(e.what()), "Error when opening the file: " + dir.file("gone.txt"));
  }
}

}  // namespace
}  // namespace zd
