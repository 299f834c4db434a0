#pragma once
// One upload process as the driver and its workers share it: the stop token, the counters the
// progress display reads, and the pool of worker slots with their libcurl handles.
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
#include <vector>

#include "core/job_queue.h"
#include "core/ports.h"
#include "upload/progress_math.h"

typedef void CURL;

namespace zd {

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

  // Runs `job` on the slot's own thread, started at the slot's first segment and kept for the
  // run's later ones, so that a segment does not pay for starting and ending a thread. Jobs
  // given to one slot run one after another; the threads end with the run. Counted by the
  // caller like any worker thread (below).
  void runOnSlot(int p, std::function<void()> job);

  // Worker jobs still running; the owner of the run waits for 0 before the objects that
  // workers use (log, clock, user-interface thread) go away.
  void threadStarted();
  void threadEnded();
  void waitForThreads();

 private:
  // Waits until every slot (all) or some slot is free, the run is stopped or maxWaitMs passed.
  void waitForSlots(int maxWaitMs, bool all);

  std::vector<std::shared_ptr<JobQueue>> slotThreads_;
  std::vector<std::shared_ptr<TPartUploadThread>> workers_;
  int liveThreads_ = 0;
  std::condition_variable threadsDone_;
  std::mutex slotMutex_;
  std::condition_variable slotFreed_;
  std::vector<char> workerFree_;
  std::vector<CURL*> handles_;
};

}  // namespace zd
