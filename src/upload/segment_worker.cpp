/*
 * Runs one segment's posts on a worker thread. Execute takes the slot's curl handle and calls
 * postOnce, which wraps PostSegment with callbacks that keep FileBytesSent, BytesOnWire, SentBytes
 * and Speed current, retrying as the settings allow. Successes and part-file removals are handed
 * to the user-interface thread through onUi, which skips them once the run is stopped. The run's
 * PartFailed and Aborted flags tell the driver whether the file or the whole process is lost.
 */
#include "upload/segment_worker.h"

#include <algorithm>
#include <chrono>

namespace zd {

TPartUploadThread::TPartUploadThread(SegmentJob job, std::shared_ptr<UploadRun> run,
                                     const SegmentTransferSettings& settings, EventLog& log,
                                     Clock& clock, UiThread& ui, SegmentCallbacks callbacks)
    : job_(std::move(job)),
      run_(std::move(run)),
      settings_(settings),
      log_(log),
      clock_(clock),
      ui_(ui),
      callbacks_(std::move(callbacks)) {}

bool TPartUploadThread::onUi(const std::function<void()>& fn) {
  bool ran = false;
  ui_.runSync([&] {
    if (run_->stopped()) return;
    fn();
    ran = true;
  });
  return ran;
}

void TPartUploadThread::onUpload(int64_t count) {
  // The transport's count of the current post: measure the speed between reports.
  int64_t now = clock_.monotonicMs();
  int64_t ms = now - lastTime_;
  int64_t sent = SentBytes.load();
  if (count > sent) run_->BytesOnWire.fetch_add(count - sent);
  if (ms > 0) {
    // Speed comes from the count gained since the last report: 50000 more bytes after 250 ms give
    // 200000 bytes per second; with no time passed, only SentBytes moves.
    Speed = static_cast<double>(count - sent) / static_cast<double>(ms) * 1000.0;
    lastTime_ = now;
  }
  SentBytes = count;
}

// Posts once; true when the answer holds the success phrase. Refused answers are logged and
// their bytes taken back from the file's counter.
bool TPartUploadThread::postOnce(CURL* curl, bool fresh, int postNo) {
  // Zeroing the counters for each post lets a refusal take back exactly counted_, the net bytes
  // this post added after any rewinds.
  lastTime_ = clock_.monotonicMs();
  SentBytes = 0;
  counted_ = 0;
  PostProgress progress;
  progress.onBodyRead = [this](size_t n) {
    run_->FileBytesSent.fetch_add(static_cast<int64_t>(n));
    counted_ += static_cast<int64_t>(n);
  };
  progress.onUpload = [this](int64_t c) { onUpload(c); };
  progress.onRewind = [this](int64_t back) {
    run_->FileBytesSent.fetch_sub(back);
    counted_ -= back;
  };
  progress.cancelled = [this] { return run_->stopped(); };
  PostAnswer answer =
      PostSegment(curl, job_.UploadUrl, job_.Body, job_.PartFileName, settings_, progress, fresh);
  if (answer.Text.find(kUploadSuccessPhrase) != std::string::npos) return true;
  if (run_->stopped()) return false;
  log_.AddToLog("TPartUploadThread.Execute (" + std::to_string(postNo) +
                "): (File segment upload failed, fileID: " + std::to_string(job_.FileId) + ") " +
                answer.Text);
  run_->FileBytesSent.fetch_sub(counted_);
  counted_ = 0;
  return false;
}

void TPartUploadThread::Execute() {
  const int maxAttempts = std::max(1, settings_.MaxAttempts);
  int attempt = 0;
  int postNo = 0;
  bool ok = false;
  bool lastFailedOnError = false;
  CURL* curl = run_->slotHandle(job_.Slot);
  do {
    ++attempt;
    SentBytes = 0;
    try {
      postNo = 1;
      do {
        if (run_->stopped()) break;
        // lastFailedOnError asks for a fresh connection only for the first post after a thrown
        // error.
        ok = postOnce(curl, lastFailedOnError, postNo);
        lastFailedOnError = false;
        if (!ok) ++postNo;
      } while (!ok && postNo <= kPostsPerAttempt);
      if (run_->stopped()) break;
      if (ok) {
        // The mark and the part file's removal in one step: one hand-over per segment.
        onUi([&] {
          if (callbacks_.UpdateResumeUploadFile) callbacks_.UpdateResumeUploadFile(job_.PartIndex);
          if (job_.PartCount != 1 && callbacks_.DeleteUploadedPart)
            callbacks_.DeleteUploadedPart(job_.PartFileName);
        });
      } else {
        // Five refused posts leave postNo at 6, so the outer loop ends too: refusals start no new
        // attempt.
        run_->PartFailed = true;
      }
    } catch (const std::exception& e) {
      if (run_->stopped()) break;
      lastFailedOnError = true;
      log_.AddToLog("TPartUploadThread.Execute (" + std::to_string(job_.PartIndex) + "-" +
                    std::to_string(attempt) + "): " + e.what());
      run_->FileBytesSent.fetch_sub(counted_);
      counted_ = 0;
      SentBytes = 0;
      // The last attempt does not sleep; a sleep that returns false ends the attempts.
      if (attempt < maxAttempts &&
          !clock_.sleep(std::chrono::milliseconds(int64_t(settings_.RetryDelaySec) * 1000),
                        &run_->Stop))
        break;
    }
  } while (!ok && attempt < maxAttempts && postNo <= kPostsPerAttempt && !run_->Aborted &&
           !run_->stopped());

  if (run_->stopped()) return;  // the stop has freed the slot; the part file stays for resume
  if (job_.PartCount != 1 && !ok) {
    onUi([&] {
      if (callbacks_.DeleteUploadedPart) callbacks_.DeleteUploadedPart(job_.PartFileName);
    });
  }
  // Only thrown errors on every attempt leave PartFailed unset; Aborted then stops the other
  // workers and the driver's hand-out.
  if (!ok && !run_->PartFailed) run_->Aborted = true;
  run_->freeSlot(job_.Slot);
}

}  // namespace zd
