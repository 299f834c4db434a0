#pragma once
// The upload process as the fronts see it: the Upload command (`tbUploadClick`), the start of
// the driver (`TStartUploadThread`), the end of a process (`FinishUpload`) and the stop
// commands (`sbStopClick`, `Stop`, `RequestStop`). The driver itself is TUploadThread
// (upload_driver.h), its workers are in segment_worker.h.
//
// Threads. tbUploadClick, sbStopClick, Stop and FinishUpload run on the user-interface
// thread. The driver runs on a thread of its own and hands every change of the list, the
// rows, the resume record, the list file and the window to the user-interface thread, where
// each is skipped once its process was stopped; so after Stop() returns, nothing of that
// process changes anything any more.
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/options.h"
#include "upload/progress.h"
#include "upload/upload_outcome.h"
#include "upload/upload_run.h"
#include "upload/upload_state.h"

namespace zd {

class UploadList;
class ResumeSessions;
class TUploadThread;

class UploadEngine {
 public:
  UploadEngine(UploadContext& ctx, UploadList& list, ResumeSessions& resume, TUserOptions& options,
               UploadWindow& window);
  // Waits for the driver and every worker to end (stop first to make that quick). Must not
  // run on the user-interface thread while that thread is needed by the driver.
  ~UploadEngine();
  UploadEngine(const UploadEngine&) = delete;
  UploadEngine& operator=(const UploadEngine&) = delete;

  // The Upload command. `confirm` false skips "Upload confirmation" (the first activation
  // of the window, or a front where the command itself is the confirmation). Returns
  // whether a process was started.
  bool tbUploadClick(bool confirm = true);
  // The stop command: asks "Abort uploading process", then Stop().
  void sbStopClick();
  // Stops the running process at once, asking nothing; it stays resumable.
  void Stop();
  // Any thread: cancels the running process's transfers and waits at once, ahead of Stop()
  // (which the caller then runs on the user-interface thread).
  void RequestStop();

  // Not on the user-interface thread: waits until the driver of the last process ended.
  void WaitForIdle();
  UploadOutcome LastOutcome() const;

 private:
  friend class TUploadThread;
  void FinishUpload();
  void setOutcome(const UploadOutcome& o);

  UploadContext& ctx_;
  UploadList& list_;
  ResumeSessions& resume_;
  TUserOptions& options_;
  UploadWindow& window_;

  std::shared_ptr<UploadRun> run_;                // the current process
  std::vector<std::shared_ptr<UploadRun>> runs_;  // every process started, for the shutdown
  uint64_t generation_ = 0;
  std::thread driver_;  // TStartUploadThread, which becomes the driver
  mutable std::mutex outcomeMutex_;
  UploadOutcome outcome_;
};

}  // namespace zd
