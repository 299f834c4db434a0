#pragma once
// The texts of the progress display, as pure functions of the counters. Any thread.
#include <cstdint>
#include <string>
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

// One refresh of the display.
ProgressDisplay ComputeProgress(const ProgressInputs& in);

// The display when nothing is sent.
inline constexpr const char* kZeroProgressText = "0 KB (0%)";

}  // namespace zd
