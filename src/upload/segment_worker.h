#pragma once
// The worker `TPartUploadThread`: posts one segment with its attempts, tests the answer for
// success and reports to the driver.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/event_log.h"
#include "core/ports.h"
#include "upload/segment_body.h"
#include "upload/segment_post.h"
#include "upload/upload_run.h"

namespace zd {

// What a worker posts.
struct SegmentJob {
  int32_t Slot = 0;
  int32_t PartIndex = 0;
  int32_t PartCount = 0;
  int64_t FileId = 0;  // for the log text
  std::string PartFileName;
  std::string UploadUrl;
  SegmentBody Body;
};

// Steps a worker hands to the user-interface thread; skipped once the run is stopped.
struct SegmentCallbacks {
  std::function<void(int32_t part)> UpdateResumeUploadFile;
  std::function<void(const std::string& path)> DeleteUploadedPart;
};

class TPartUploadThread {
 public:
  TPartUploadThread(SegmentJob job, std::shared_ptr<UploadRun> run,
                    const SegmentTransferSettings& settings, EventLog& log, Clock& clock,
                    UiThread& ui, SegmentCallbacks callbacks);
  // The worker's whole life; runs on its own thread.
  void Execute();

  const SegmentJob& job() const { return job_; }
  std::atomic<int64_t> SentBytes{0};
  std::atomic<double> Speed{0};

 private:
  bool postOnce(CURL* curl, bool fresh, int postNo);
  void onUpload(int64_t count);
  // Runs fn on the user-interface thread unless the run was stopped; returns whether it ran.
  bool onUi(const std::function<void()>& fn);

  SegmentJob job_;
  std::shared_ptr<UploadRun> run_;
  SegmentTransferSettings settings_;
  EventLog& log_;
  Clock& clock_;
  UiThread& ui_;
  SegmentCallbacks callbacks_;
  int64_t lastTime_ = 0;
  int64_t counted_ = 0;  // bytes this post added to FileBytesSent
};

}  // namespace zd
