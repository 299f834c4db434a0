#include "upload/progress_math.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "browser/size_text.h"

namespace zd {

int64_t RoundEven(double x) { return static_cast<int64_t>(std::nearbyint(x)); }

std::string FormatGeneral(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", x);
  return buf;
}

int64_t CalcTimeLeft(int64_t elapsedSec, int64_t sent, int64_t totalSize) {
  if (elapsedSec <= 0 || sent <= 0) return 0;
  double rate = static_cast<double>(sent) / static_cast<double>(elapsedSec);
  return RoundEven(static_cast<double>(totalSize) / rate) - elapsedSec;
}

static int64_t Percent(int64_t part, int64_t whole) {
  if (whole == 0) return 0;
  return RoundEven(static_cast<double>(part) * 100.0 / static_cast<double>(whole));
}

ProgressDisplay ComputeProgress(const ProgressInputs& in) {
  ProgressDisplay d;
  d.FileBytesSent = in.FileBytesSent > in.FileSize ? in.FileSize : in.FileBytesSent;
  d.FilePercent = static_cast<int32_t>(Percent(d.FileBytesSent, in.FileSize));
  d.BarPosition = static_cast<int>(RoundEven(in.BarMax * d.FilePercent / 100.0));
  d.ProgressText = std::to_string(RoundEven(d.FileBytesSent / 1024.0)) + " KB (" +
                   std::to_string(d.FilePercent) + "%)";

  // In KB/sec to tenths; the workers' speeds are summed the way the display always did, each
  // step rounded to tenths.
  double rate = 0.0;
  if (in.WindowRate >= 0)
    rate = RoundEven(in.WindowRate / 1024.0 * 10.0) / 10.0;
  else
    for (double speed : in.WorkerSpeeds) rate = RoundEven((speed / 1024.0 + rate) * 10.0) / 10.0;
  d.TransferRate = FormatGeneral(rate) + " KB/sec";

  int64_t sent = in.DoneBytes + d.FileBytesSent;
  int64_t totalPercent = Percent(sent, in.TotalSize);
  d.Uploaded = SizeWithComma(sent) + " (" + std::to_string(totalPercent) + "%)";
  int64_t elapsed = RoundEven(std::llabs(in.ElapsedMs) / 1000.0);
  int64_t left = CalcTimeLeft(elapsed, sent, in.TotalSize);
  if (in.WindowRate > 0) left = RoundEven(static_cast<double>(in.TotalSize - sent) / in.WindowRate);
  d.TimeLeft = std::to_string(left) + " sec";
  d.TrayHint = in.Caption + "\n\r" + std::to_string(totalPercent) + "% uploaded";
  return d;
}

double TransferRateMeter::sample(int64_t nowMs, int64_t bytes) {
  // A clock that went back or a count that shrank starts the window afresh.
  if (!samples_.empty() && (nowMs < samples_.back().first || bytes < samples_.back().second))
    samples_.clear();
  samples_.emplace_back(nowMs, bytes);
  // Keep one sample at or before the start of the window, so the rate spans the whole window
  // (plus at most one refresh interval) once there is that much history.
  while (samples_.size() > 2 && samples_[1].first <= nowMs - windowMs_) samples_.pop_front();
  const auto& [t0, b0] = samples_.front();
  if (samples_.size() < 2 || nowMs <= t0) return -1;
  return static_cast<double>(bytes - b0) * 1000.0 / static_cast<double>(nowMs - t0);
}

}  // namespace zd
