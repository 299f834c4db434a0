#pragma once
// The texts of the progress display, as pure functions of the counters. Any thread.
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace zd {

// To the nearest integer, a half going to the even neighbour.
int64_t RoundEven(double x);

// A number written in general format: shortest form, no trailing zeros ("15", "15.5").
std::string FormatGeneral(double x);

// Seconds left: 0 unless both arguments are positive; else round(totalSize / rate) - elapsed,
// where rate = sent / elapsed. Negative when more than totalSize was counted.
int64_t CalcTimeLeft(int64_t elapsedSec, int64_t sent, int64_t totalSize);

struct ProgressInputs {
  int64_t FileBytesSent = 0;
  int64_t FileSize = 0;
  int64_t DoneBytes = 0;
  int64_t TotalSize = 0;
  std::vector<double> WorkerSpeeds;  // bytes per second of every busy worker
  int64_t ElapsedMs = 0;             // since the process began
  std::string Caption;               // the main window's caption, for the tray hint
  int BarMax = 100;
  // Bytes per second sent over the recent window (TransferRateMeter); negative while there is
  // none yet, and the busy workers' speeds are summed instead.
  double WindowRate = -1;
};

struct ProgressDisplay {
  int64_t FileBytesSent = 0;  // clipped to FileSize
  int32_t FilePercent = 0;
  int BarPosition = 0;
  std::string ProgressText;  // "512 KB (50%)"
  std::string TransferRate;  // "15 KB/sec"
  std::string Uploaded;      // "1,024 KB (10%)"
  std::string TimeLeft;      // "60 sec"
  std::string TrayHint;      // caption + LF CR + "10% uploaded"
};

// One refresh of the display. With a window rate, "Transfer rate:" shows it and "Time left:" is
// the bytes still to send at that rate; without one, the workers' speeds and CalcTimeLeft.
ProgressDisplay ComputeProgress(const ProgressInputs& in);

// The span of the transfer rate: long enough to hold a few refreshes of the display (steady),
// short enough to follow a change of speed within seconds (honest).
inline constexpr int64_t kRateWindowMs = 5000;

// The transfer rate over a short sliding window: samples of a running count of bytes confirmed
// sent (reported by the transport as gone over the line, not merely handed to it), and the
// rate between the newest sample and the last one taken at or before the window's start (the
// oldest while the history is shorter). Not thread-safe.
class TransferRateMeter {
 public:
  explicit TransferRateMeter(int64_t windowMs = kRateWindowMs) : windowMs_(windowMs) {}
  // Records `bytes` at `nowMs` (a monotonic clock); returns bytes per second over the window,
  // or -1 while the window holds less than two samples a moment apart.
  double sample(int64_t nowMs, int64_t bytes);

 private:
  int64_t windowMs_;
  std::deque<std::pair<int64_t, int64_t>> samples_;  // (ms, bytes), oldest first
};

// The display when nothing is sent.
inline constexpr const char* kZeroProgressText = "0 KB (0%)";

}  // namespace zd
