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

  // Summed the way the display always did: each step rounded to tenths.
  double rate = 0.0;
  for (double speed : in.WorkerSpeeds) rate = RoundEven((speed / 1024.0 + rate) * 10.0) / 10.0;
  d.TransferRate = FormatGeneral(rate) + " KB/sec";

  int64_t sent = in.DoneBytes + d.FileBytesSent;
  int64_t totalPercent = Percent(sent, in.TotalSize);
  d.Uploaded = SizeWithComma(sent) + " (" + std::to_string(totalPercent) + "%)";
  int64_t elapsed = RoundEven(std::llabs(in.ElapsedMs) / 1000.0);
  d.TimeLeft = std::to_string(CalcTimeLeft(elapsed, sent, in.TotalSize)) + " sec";
  d.TrayHint = in.Caption + "\n\r" + std::to_string(totalPercent) + "% uploaded";
  return d;
}

}  // namespace zd
