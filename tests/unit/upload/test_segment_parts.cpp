#include <gtest/gtest.h>

#include <filesystem>

#include "support/fakes.h"
#include "upload/segment_parts.h"

namespace zd {
namespace {

struct PlanCase {
  const char* name;
  int64_t size;
  int32_t segment;
  int32_t count;
  int32_t partSize;
  int64_t lastLength;
};

TEST(CalcFileParts, Table) {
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
    if (c.count > 0) {
      EXPECT_EQ(p.PartSize, c.partSize);
      EXPECT_EQ(SegmentLength(p, c.size, c.count - 1), c.lastLength);
      EXPECT_EQ(SegmentFirstByte(p, c.count - 1), int64_t(c.count - 1) * c.partSize);
    }
  }
}

TEST(GetFilePart, CutsEachSegmentAndHashesInOrder) {
  test::TempDir dir;
  std::string data;
  for (int i = 0; i < 2500; ++i) data += static_cast<char>('a' + i % 26);
  test::WriteFile(dir.file("report.pdf"), data);
  SegmentPlan plan = CalcFileParts(data.size(), 1000);
  ASSERT_EQ(plan.PartCount, 3);
  std::string seen, incompleted = dir.file("incompleted");
  for (int k = 0; k < plan.PartCount; ++k) {
    CutPart cut = GetFilePart(dir.file("report.pdf"), plan, k, incompleted,
                              [&](const char* p, size_t n) { seen.append(p, n); });
    EXPECT_EQ(cut.PartFileName, incompleted + "/report.pdf.part" + std::to_string(k));
    EXPECT_EQ(cut.FirstByte, k * 1000);
    EXPECT_EQ(test::ReadFile(cut.PartFileName), data.substr(k * 1000, 1000));
  }
  EXPECT_EQ(seen, data);
}

TEST(GetFilePart, ReplacesAStalePartFile) {
  test::TempDir dir;
  test::WriteFile(dir.file("a.bin"), std::string(10, 'x'));
  test::WriteFile(dir.file("inc/a.bin.part0"), std::string(5000, 'o'));
  CutPart cut = GetFilePart(dir.file("a.bin"), CalcFileParts(10, 4), 0, dir.file("inc"));
  EXPECT_EQ(test::ReadFile(cut.PartFileName), "xxxx");
}

TEST(GetFilePart, MissingSourceNamesThePath) {
  test::TempDir dir;
  try {
    GetFilePart(dir.file("gone.txt"), CalcFileParts(10, 4), 0, dir.file("inc"));
    FAIL() << "no error";
  } catch (const PartFileError& e) {
    EXPECT_EQ(std::string(e.what()), "Error when opening the file: " + dir.file("gone.txt"));
  }
}

}  // namespace
}  // namespace zd
