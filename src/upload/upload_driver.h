#pragma once
// The driver of one upload process (`TUploadThread`): walks the list, creates folders, and
// uploads each file in its phases (reject too large, resume or start, session, send segments,
// finish with MD5, record the outcome). The commands around it are UploadEngine's
// (upload_engine.h); the segment workers are in segment_worker.h.
//
// Choices of this implementation:
//  - A folder entry whose folder is gone from the disk when its turn comes is passed over
//    (its row stays "Queued") but still takes its place among the folder ids, with the id of
//    its parent: every later entry finds its parent by number, and whatever of its contents
//    still exists goes into the nearest folder that does.
//  - Names go to the service as UTF-8, folder names like file names.
//  - The driver wakes the moment a worker slot is freed; 500 ms is only its longest wait.
//  - A file's MD5 is computed while its part files are cut in order; the file is read again
//    for "Checking MD5..." only when a resume skipped segments.
//  - The three upload-session calls run on the driver's thread like its other service calls
//    (a network call on the user-interface thread would freeze the window for its length);
//    an answer that arrives after a stop is dropped.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "service/call_retry.h"
#include "upload/entry_state.h"
#include "upload/segment_parts.h"
#include "upload/segment_worker.h"
#include "upload/upload_engine.h"
#include "upload/upload_state.h"

namespace zd {

class TUploadThread {
 public:
  TUploadThread(UploadEngine& engine, std::shared_ptr<UploadRun> run);
  void Execute();

 private:
  void walk();
  void createFolder(size_t i, const TItemToUpload& e);
  // The phases of one file.
  void uploadFile(size_t i, const TItemToUpload& e);
  bool rejectTooLarge(size_t i, const TItemToUpload& e);
  void beginFile(size_t i, const TItemToUpload& e);
  void resumeOrStart(const TItemToUpload& e);
  bool canResume(const TResumeUpload& rec);
  void resumeFile(const TResumeUpload& rec);
  void startFile(const TResumeUpload& rec, const TItemToUpload& e);
  void openSession();
  void sendSegments();
  std::string finishFile(size_t i, bool& segmentsCleared);
  void recordOutcome(size_t i, const std::string& error, bool segmentsCleared);
  // Sending the segments of the current file.
  bool handOutSegments();
  bool cutSegment(int32_t k, SegmentBufferPool* pool, std::shared_ptr<SegmentBytes>& bytes);
  int waitForFreeSlot();
  void startWorker(int slot, int32_t k, std::shared_ptr<SegmentBytes> bytes);
  // The end of the process.
  void endProcess();
  void errorPath(const std::string& message);

  int64_t parentId(int32_t parentNo) const;
  void ui(const std::function<void()>& fn);
  void setRow(size_t i, EntryState state);
  // A service call of this process with the five-attempt convention, logged with the prefix
  // "TUploadThread." + logName. An answer that comes after a stop unwinds the driver;
  // exhausted attempts abort the process with "Cannot execute <operation>.".
  template <typename F>
  auto serviceCall(const std::string& logName, const std::string& operation, F&& call) {
    try {
      auto result = caller_.call(logName, operation, std::forward<F>(call));
      if (run_->stopped()) throw OperationCancelled();
      return result;
    } catch (const ServiceError&) {
      run_->Aborted = true;
      throw;
    }
  }

  UploadEngine& engine_;
  UploadContext& ctx_;
  std::shared_ptr<UploadRun> run_;
  ServiceCaller caller_;
  SegmentTransferSettings settings_;
  int64_t targetId_ = 0;  // CurrentFolderId when the process began
  int64_t startMs_ = 0;
  // Service folder id of folder number n at index n.
  std::vector<int64_t> FolderIds;
  int UploadedCount = 0;
  int DoneEarlierCount = 0;
  int FailedCount = 0;
  int MissingCount = 0;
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
  int64_t FirstByte = 0;
  int64_t DirId = 0;
  int64_t FileId = 0;
  int32_t DataCenterId = 0;
  std::string SessionKey;
  std::string UploadUrl;
  bool sequentialMd5_ = true;
  struct Md5State;
  std::shared_ptr<Md5State> md5_;
  // Finished part files of the current file, kept for the next cuts (see PartFileSpares).
  std::shared_ptr<PartFileSpares> spares_;
};

}  // namespace zd
