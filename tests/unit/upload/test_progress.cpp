/*
 * Checks the arithmetic behind the upload progress display: half-to-even rounding, the time left
 * from elapsed time and bytes done, and ComputeProgress turning one ProgressInputs into the texts,
 * percentages and tray hint. TransferRateMeter receives byte totals at sample times and must
 * return the rate over a short window, starting over when the total drops. UpdateProgress joins
 * these, taking the rate from an UploadRun's meter and handing each ProgressDisplay to the window,
 * which RecordingWindow keeps for inspection.
 */
#include <gtest/gtest.h>

#include "support/fake_upload_view.h"
#include "support/fakes.h"
#include "upload/progress.h"
#include "upload/progress_math.h"
#include "upload/segment_upload.h"
#include "upload/upload_state.h"

namespace zd {
namespace {

TEST(ProgressMath, RoundingHalfToEven) {
  EXPECT_EQ(RoundEven(0.5), 0);
  EXPECT_EQ(RoundEven(1.5), 2);
  EXPECT_EQ(RoundEven(2.5), 2);
  EXPECT_EQ(RoundEven(2.6), 3);
}

TEST(ProgressMath, TimeLeft) {
  // The rate is done over elapsed, 3000000 / 30 = 100000 bytes per second, so the 6000000 bytes
  // left take 60. Zero elapsed or zero done gives 0 instead of a division by zero.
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

// Inputs in order are the file's bytes sent, its size, bytes already done, the list's total,
// per-worker speeds, elapsed milliseconds and the app name. For example, 2000000 done plus 1000000
// of the file makes 3000000 of 9000000, shown as 2,930 KB (33%) with 60 sec left. Only Uploaded
// uses a thousands separator.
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
      {"window rate instead of the workers' speeds, time left at that rate",
       {1 << 20, 4 << 20, 0, 4 << 20, {10240}, 1000, "C", 100, 1536.0 * 1024},
       "1024 KB (25%)",
       "1536 KB/sec",
       "1,024 KB (25%)",
       "2 sec"},
      {"nothing sent over the window",
       {1 << 20, 4 << 20, 0, 4 << 20, {10240}, 30000, "C", 100, 0.0},
       "1024 KB (25%)",
       "0 KB/sec",
       "1,024 KB (25%)",
       "90 sec"},
  };
  // In the last two cases a window rate of 1536 KiB/s replaces the worker's 10 KiB/s, so 3 MiB
  // left take 2 sec. A window rate of 0 shows 0 KB/sec, and the time left then follows the elapsed
  // average: 1 MiB in 30 s leaves 90 sec for 3 MiB.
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
  // 512 of the 4096 list bytes is 12.5 %, while the file and bar stand at 512 of 1024.
  EXPECT_EQ(d.TrayHint, "Drennix Zoroduzo\n\r12% uploaded");
  EXPECT_EQ(d.FilePercent, 50);
  EXPECT_EQ(d.BarPosition, 50);
}

// The rate after each refresh, for byte counts sampled every 1.5 s as the display refreshes.
TEST(TransferRateMeter, FollowsTheBytesSentOverAShortWindow) {
  // The expected rates fit a 6 s window: the bytes since the latest sample at least 6 s old (or
  // the first sample), over the time since it. After the 9 s pause the window reaches the sample
  // before it, giving 3 MiB over 10.5 s, 6 over 12 and 9 over 13.5. Once the pause drops out, 12
  // MiB over 6 s gives 2 MiB/s.
  constexpr int64_t MiB = 1 << 20;
  struct Step {
    int64_t afterMs;   // since the previous sample
    int64_t bytes;     // sent since the previous sample
    double rate;       // bytes per second shown then; -1: none yet
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"fast line",
       {{0, 0, -1}, {1500, 150 * MiB, 100 * MiB}, {1500, 150 * MiB, 100 * MiB},
        {1500, 150 * MiB, 100 * MiB}, {1500, 150 * MiB, 100 * MiB}, {1500, 150 * MiB, 100 * MiB}}},
      // A segment's bytes are confirmed in bursts: one refresh sees a whole segment, the next
      // none. The window keeps the shown rate near the line's instead of jumping to 0.
      {"throttled line confirmed in bursts",
       {{0, 0, -1}, {1500, 3 * MiB, 2 * MiB}, {1500, 0, 1 * MiB}, {1500, 3 * MiB, 4.0 / 3 * MiB},
        {1500, 0, 1 * MiB}, {1500, 3 * MiB, 1 * MiB}, {1500, 0, 1 * MiB}}},
      {"slower line is followed within a window",
       {{0, 0, -1}, {1500, 15 * MiB, 10 * MiB}, {1500, 15 * MiB, 10 * MiB},
        {1500, 15 * MiB, 10 * MiB}, {1500, 15 * MiB, 10 * MiB}, {1500, 3 * MiB / 2, 7.75 * MiB},
        {1500, 3 * MiB / 2, 5.5 * MiB}, {1500, 3 * MiB / 2, 3.25 * MiB}, {1500, 3 * MiB / 2, 1 * MiB}}},
      {"a pause between files lowers the rate over it, then the window forgets it",
       {{0, 0, -1}, {1500, 3 * MiB, 2 * MiB}, {9000, 0, 0}, {1500, 3 * MiB, 3.0 / 10.5 * MiB},
        {1500, 3 * MiB, 6.0 / 12 * MiB}, {1500, 3 * MiB, 9.0 / 13.5 * MiB},
        {1500, 3 * MiB, 2 * MiB}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeClock clock;
    TransferRateMeter meter;
    int64_t total = 0;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("sample " + std::to_string(i));
      clock.advance(std::chrono::milliseconds(c.steps[i].afterMs));
      total += c.steps[i].bytes;
      EXPECT_NEAR(meter.sample(clock.monotonicMs(), total), c.steps[i].rate, 1.0);
    }
  }
}

TEST(TransferRateMeter, StartsAfreshWhenTheCountGoesBack) {
  TransferRateMeter meter;
  // The first sample only sets the baseline, hence -1. A total below the last one resets the meter
  // and becomes the new baseline.
  EXPECT_EQ(meter.sample(1000, 500000), -1);
  EXPECT_EQ(meter.sample(2000, 1500000), 1000000);
  EXPECT_EQ(meter.sample(3000, 100), -1) << "a new process counts from 0";
  EXPECT_EQ(meter.sample(4000, 2100), 2000);
}

class RecordingWindow final : public NullUploadWindow {
 public:
  void setProgress(const ProgressDisplay& d) override { shown.push_back(d); }
  std::vector<ProgressDisplay> shown;
};

// The display's refresh takes the rate from the bytes the workers' transports confirmed, even
// when no worker is busy at the moment of the refresh (between two segments).
TEST(UpdateProgress, ShowsTheRateOfTheBytesConfirmedOverTheWindow) {
  test::FakeClock clock;
  UploadState state;
  state.TotalSize = 64 << 20;
  test::FakeUploadListView view;
  RecordingWindow window;
  UploadRun run(1);
  run.FileSize = 64 << 20;
  const int64_t start = clock.monotonicMs();
  run.RateMeter.sample(start, 0);  // as the progress thread does when it starts
  // Each refresh adds 3 MiB over 1.5 s, so every display shows 2 MiB/s as 2048 KB/sec.
  for (int refresh = 1; refresh <= 4; ++refresh) {
    clock.advance(std::chrono::milliseconds(1500));
    run.BytesOnWire += 3 << 20;
    run.FileBytesSent += 3 << 20;
    UpdateProgress(state, run, view, window, start, clock.monotonicMs());
  }
  ASSERT_EQ(window.shown.size(), 4u);
  for (const auto& d : window.shown) EXPECT_EQ(d.TransferRate, "2048 KB/sec");
  EXPECT_EQ(window.shown.back().TimeLeft, "26 sec");  // 52 MiB left at 2 MiB/s
}

}  // namespace
}  // namespace zd
