#pragma once
// Posting one segment: the libcurl transfer (`PostSegment`) and the worker `TPartUploadThread`
// with its attempts, its success test and its reports to the driver.
//
// Stopping. Every worker belongs to one upload process, represented by an `UploadRun` that the
// driver and its workers share through shared_ptr. The stop command cancels the run's token:
// a transfer in flight is aborted from libcurl's progress callback, a retry delay is cut short,
// and every step that would change something outside the run (the resume record, the part file,
// the slot) is run on the user-interface thread and skipped there once the run is stopped. The
// stop itself runs on the user-interface thread too, so after it returns a late worker changes
// nothing; its counters live in the run object, which no one reads once it is stopped.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/event_log.h"
#include "core/options.h"
#include "core/ports.h"
#include "upload/progress_math.h"
#include "upload/segment_body.h"

typedef void CURL;

namespace zd {

inline constexpr const char* kUploadSuccessPhrase = "Your upload has successfully completed";
inline constexpr const char* kUploadUserAgent = "Mozilla/3.0 (compatible; Indy Library)";
inline constexpr const char* kUploadAccept = "text/html, */*";
inline constexpr int kPostsPerAttempt = 5;

// Transfer settings of one process, read from the options when it starts.
struct SegmentTransferSettings {
  int MaxAttempts = 10;                  // RetriesNumber, 199 with AlwaysRetry, never below 1
  int RetryDelaySec = 10;                // RetryDelay
  int64_t SpeedLimitBps = 0;             // bytes per second per worker; 0 = no limit
  std::string Proxy;                     // "host:port"; empty = direct
  std::string ProxyUser, ProxyPassword;  // basic proxy authentication when ProxyUser is set
  int ReadTimeoutSec = 60;
  static SegmentTransferSettings FromOptions(const TUserOptions& o);
};

class TPartUploadThread;

// One upload process as the driver and its workers share it (see the header comment).
// Counters are atomics written by several threads without locks.
class UploadRun {
 public:
  explicit UploadRun(uint64_t generation) : Generation(generation) {}
  ~UploadRun();
  const uint64_t Generation;
  CancelToken Stop;
  bool stopped() const { return Stop.cancelled(); }
  // Cancelled when the process has ended, by itself or by the stop: wakes its progress thread.
  CancelToken Finished;

  std::atomic<bool> Aborted{false};     // the process must end
  std::atomic<bool> PartFailed{false};  // the current file is lost (refused or not cut)
  std::atomic<int64_t> FileBytesSent{0};
  std::atomic<int64_t> FileSize{0};
  std::atomic<int64_t> DoneBytes{0};
  std::atomic<bool> SegmentsActive{false};
  std::atomic<bool> SomethingUploaded{false};
  // Bytes the transport reported sent, over every post of the run (a post sent again counts
  // again: the rate is the line's), and the transfer rate over them (user-interface thread).
  std::atomic<int64_t> BytesOnWire{0};
  TransferRateMeter RateMeter;

  // Worker slots of the current file. A slot is busy from the moment the driver picks it until
  // its worker frees it; freeing wakes the driver at once.
  void resizeSlots(int n);
  int slotCount();
  int lowestFreeSlot();  // -1 when none
  void takeSlot(int p);
  void freeSlot(int p);
  void freeAllSlots();
  bool allSlotsFree();
  // Waits until a slot is free, the run is stopped or `maxWaitMs` passed.
  void waitForSlotChange(int maxWaitMs);
  // Waits until every slot is free, the run is stopped or `maxWaitMs` passed.
  void waitUntilAllFree(int maxWaitMs);
  // One libcurl handle per slot, kept across segments and files so connections are reused.
  CURL* slotHandle(int p);
  // The worker that occupies a busy slot (for the transfer rate); cleared when it frees it.
  void setWorker(int p, std::shared_ptr<TPartUploadThread> w);
  std::vector<std::shared_ptr<TPartUploadThread>> busyWorkers();

  // Worker threads still running (detached); the owner of the run waits for 0 before the
  // objects that workers use (log, clock, user-interface thread) go away.
  void threadStarted();
  void threadEnded();
  void waitForThreads();

 private:
  std::vector<std::shared_ptr<TPartUploadThread>> workers_;
  int liveThreads_ = 0;
  std::condition_variable threadsDone_;
  std::mutex slotMutex_;
  std::condition_variable slotFreed_;
  std::vector<char> workerFree_;
  std::vector<CURL*> handles_;
};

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

// Outcome of one post: HTTP status and answer text (the first 64 KiB).
struct PostAnswer {
  long Status = 0;
  std::string Text;
};

// Called while the body is sent: total body bytes handed to the transport so far.
struct PostProgress {
  std::function<void(size_t delivered)> onBodyRead;   // every read of the body
  std::function<void(int64_t uploadedNow)> onUpload;  // the transport's own count
  std::function<void(int64_t back)> onRewind;         // the body is sent again from earlier
  std::function<bool()> cancelled;
};

// One POST of `body` with the file `filePath` between its head and tail, on `curl` (reset
// first, its connections kept). Throws std::runtime_error with the transport's message on a
// connection failure, time-out, abort or an answer with an error status.
PostAnswer PostSegment(CURL* curl, const std::string& url, const SegmentBody& body,
                       const std::string& filePath, const SegmentTransferSettings& s,
                       const PostProgress& progress, bool freshConnection = false);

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
