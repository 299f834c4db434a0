#include <gtest/gtest.h>

#include "upload/progress_math.h"

namespace zd {
namespace {

TEST(ProgressMath, RoundingHalfToEven) {
  EXPECT_EQ(RoundEven(0.5), 0);
  EXPECT_EQ(RoundEven(1.5), 2);
  EXPECT_EQ(RoundEven(2.5), 2);
  EXPECT_EQ(RoundEven(2.6), 3);
}

TEST(ProgressMath, TimeLeft) {
  EXPECT_EQ(CalcTimeLeft(30, 3000000, 9000000), 60);
  EXPECT_EQ(CalcTimeLeft(0, 3000000, 9000000), 0);
  EXPECT_EQ(CalcTimeLeft(30, 0, 9000000), 0);
  EXPECT_LT(CalcTimeLeft(30, 12000000, 9000000), 0);  // more counted than the total
}

struct DisplayCase {
  const char* name;
  ProgressInputs in;
  const char* progressText;
  const char* rate;
  const char* uploaded;
  const char* timeLeft;
};

TEST(ProgressMath, Display) {
  const DisplayCase cases[] = {
      {"re-posted body is clipped to the file",
       {1200000, 1000000, 0, 1000000, {}, 0, "C"},
       "977 KB (100%)",
       "0 KB/sec",
       "977 KB (100%)",
       "0 sec"},
      {"half of a MiB",
       {512 * 1024, 1024 * 1024, 0, 2 * 1024 * 1024, {}, 0, "C"},
       "512 KB (50%)",
       "0 KB/sec",
       "512 KB (25%)",
       "0 sec"},
      {"two workers add up",
       {0, 10, 0, 10, {10240, 5120}, 0, "C"},
       "0 KB (0%)",
       "15 KB/sec",
       "0 KB (0%)",
       "0 sec"},
      {"tenths kept",
       {0, 10, 0, 10, {1024 * 1.25, 1024 * 0.3}, 0, "C"},
       "0 KB (0%)",
       "1.5 KB/sec",
       "0 KB (0%)",
       "0 sec"},
      {"done bytes and time left",
       {1000000, 2000000, 2000000, 9000000, {}, 30000, "C"},
       "977 KB (50%)",
       "0 KB/sec",
       "2,930 KB (33%)",
       "60 sec"},
      {"empty file and empty list",
       {0, 0, 0, 0, {}, 5000, "C"},
       "0 KB (0%)",
       "0 KB/sec",
       "0 KB (0%)",
       "0 sec"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProgressDisplay d = ComputeProgress(c.in);
    EXPECT_EQ(d.ProgressText, c.progressText);
    EXPECT_EQ(d.TransferRate, c.rate);
    EXPECT_EQ(d.Uploaded, c.uploaded);
    EXPECT_EQ(d.TimeLeft, c.timeLeft);
  }
  // 12.5 % rounds to the even 12.
  ProgressDisplay d = ComputeProgress({512, 1024, 0, 4096, {}, 0, "Drennix Zoroduzo"});
  EXPECT_EQ(d.TrayHint, "Drennix Zoroduzo\n\r12% uploaded");
  EXPECT_EQ(d.FilePercent, 50);
  EXPECT_EQ(d.BarPosition, 50);
}

}  // namespace
}  // namespace zd
