#pragma once
// How an upload process ended: what the fronts report and the window's closing summary.
#include <string>

namespace zd {

struct UploadOutcome {
  enum class End { None, Completed, Aborted, Error, Stopped };
  End end = End::None;
  int UploadedCount = 0;     // files this process uploaded
  int DoneEarlierCount = 0;  // files the saved list marked done before this process began
  int FailedCount = 0;    // files and folders that read a failure state
  int MissingCount = 0;   // entries whose path was gone when their turn came
  std::string Summary;    // the text of the closing message box (empty for a stop)
};

}  // namespace zd
