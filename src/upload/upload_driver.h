#pragma once
// The upload process: the Upload command (`tbUploadClick`), the start of the driver
// (`TStartUploadThread`), the driver itself (`TUploadThread`), the end of a process
// (`FinishUpload`) and the stop command (`sbStopClick`).
//
// Threads. tbUploadClick, sbStopClick, Stop and FinishUpload run on the user-interface
// thread. The driver runs on a thread of its own and hands every change of the list, the
// rows, the resume record, the list file and the window to the user-interface thread, where
// each is skipped once its process was stopped; so after Stop() returns, nothing of that
// process changes anything any more (see segment_upload.h for the workers).
//
// Choices of this implementation:
//  - A folder entry whose folder is gone from the disk when its turn comes is passed over
//    (its row stays "Queued") but still takes its place in FolderIds, with the id of its
//    parent: every later entry finds its parent by number, and whatever of its contents still
//    exists goes into the nearest folder that does.
//  - Names go to the service as UTF-8, folder names like file names.
//  - The driver wakes the moment a worker slot is freed; 500 ms is only its longest wait.
//  - A file's MD5 is computed while its part files are cut in order; the file is read again
//    for "Checking MD5..." only when a resume skipped segments.
//  - The three upload-session calls run on the driver's thread like its other service calls
//    (a network call on the user-interface thread would freeze the window for its length);
//    an answer that arrives after a stop is dropped.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/options.h"
#include "service/call_retry.h"
#include "upload/progress.h"
#include "upload/segment_parts.h"
#include "upload/segment_upload.h"
#include "upload/upload_outcome.h"
#include "upload/upload_state.h"

namespace zd {

class UploadList;
class ResumeSessions;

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

// One upload process.
class TUploadThread {
 public:
  TUploadThread(UploadEngine& engine, std::shared_ptr<UploadRun> run);
  void Execute();

 private:
  void walk();
  void createFolder(size_t i, const TItemToUpload& e);
  void uploadFile(size_t i, const TItemToUpload& e);
  bool handOutSegments();
  void endProcess();
  void errorPath(const std::string& message);
  int64_t parentId(int32_t parentNo) const;
  void ui(const std::function<void()>& fn);
  void setRow(size_t i, int state);
  // A service call with retries on this thread. Exhausted attempts abort the process with
  // "Cannot execute <what>.".
  template <typename T>
  T uiCall(const std::string& what, const std::function<T()>& call) {
    try {
      return CallWithRetries(
          ctx_.log, ctx_.clock, "TUploadThread." + what, what,
          [&] {
            T r = call();
            if (run_->stopped()) throw OperationCancelled();
            return r;
          },
          &run_->Stop);
    } catch (const ServiceError&) {
      run_->Aborted = true;
      throw;
    }
  }

  UploadEngine& engine_;
  UploadContext& ctx_;
  std::shared_ptr<UploadRun> run_;
  SegmentTransferSettings settings_;
  int64_t targetId_ = 0;  // CurrentFolderId when the process began
  int64_t startMs_ = 0;
  std::vector<std::string> FolderIds;
  int UploadedCount = 0;
  int DoneEarlierCount = 0;
  int FailedCount = 0;
  int MissingCount = 0;
  bool SomethingUploaded = false;
  // The service accepted the post of the current one-segment file in this process. The
  // outcome of such a file rests on this alone, never on a mark left in the resume record.
  std::atomic<bool> onePartAccepted_{false};
  std::string partFileError_;      // why the current file's part could not be cut
  std::string lastPartFileError_;  // the last such failure of the process, for the summary

  // The current file (fields of the same names).
  SegmentPlan plan_;
  std::string FileName;
  int64_t FileSize = 0;
  std::string PartFileName;
  int32_t PartIndex = 0;
  int64_t FirstByte = 0;
  int64_t DirId = 0;
  int64_t FileId = 0;
  int32_t DataCenterId = 0;
  std::string SessionKey;
  std::string UploadUrl;
  size_t entryIndex_ = 0;
  bool sequentialMd5_ = true;
  struct Md5State;
  std::shared_ptr<Md5State> md5_;
};

}  // namespace zd
