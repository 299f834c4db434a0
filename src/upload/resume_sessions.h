#pragma once
// Resuming an interrupted upload process: the file "uploadSessions.ruf" holding the resume
// record, the flag UploadUnfinished with the caption "Resume", and abandoning a process.
//
// Threads: UpdateResumeUploadFile, CheckForResume, RemoveResumeUploadFile, CancelResume,
// ConfirmCancelResume and SetUploadUnfinished run on the user-interface thread, so the file
// is never written twice at once. The cancel on the service runs on a thread of its own that
// works only from the file id it was given.
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "core/ports.h"
#include "upload_state.h"

namespace zd {

class EventLog;
class SessionState;
class ServiceProxyHolder;

// Tells the service to drop a half-uploaded file: up to 5 attempts of uploadCancelFile,
// 10 s apart through the Clock; the answer "uploadCancelFile no file" ends the attempts.
// Each failed attempt is logged as "TCancelUploadFileThread.Execute (N): " + message.
class TCancelUploadFileThread {
 public:
  TCancelUploadFileThread(ServiceProxyHolder& proxy, SessionState& session, EventLog& log,
                          Clock& clock, int64_t fileId, CancelToken* token = nullptr);
  // Runs the attempts on the calling thread. Never throws.
  void Execute();

 private:
  ServiceProxyHolder& proxy_;
  SessionState& session_;
  EventLog& log_;
  Clock& clock_;
  int64_t fileId_;
  CancelToken* token_;
};

class ResumeSessions {
 public:
  explicit ResumeSessions(UploadContext& ctx);
  // Interrupts the waits of running cancel threads and joins them.
  ~ResumeSessions();
  ResumeSessions(const ResumeSessions&) = delete;
  ResumeSessions& operator=(const ResumeSessions&) = delete;

  // Marks segment `partIndex` accepted and stores the record. The file is rewritten whole (a
  // new file renamed over the old) unless it is still the one this object last wrote or read
  // and only done marks changed: then just those bytes are written in place, so a mark costs
  // the same for the thousandth segment as for the first. Errors are logged as
  // "TPartUploadThread.UpdateResumeUploadFile: " + message. Out-of-range indexes are logged.
  void UpdateResumeUploadFile(int32_t partIndex);
  // After sign-in: loads the record when the file holds at least one whole record and marks
  // it Valid; otherwise Valid stays false. Errors: "CheckForResume: ".
  void CheckForResume();
  // Starts the cancel on the service when the record is Valid, deletes the file and the part
  // files of "incompleted". Errors: "RemoveResumeUploadFile: ". The caller clears Valid.
  void RemoveResumeUploadFile();
  // Abandons an unfinished process: record and part files removed (cancel on the service
  // when Valid), Uploaded flags cleared, element 0's TargetFolderId 0, saved list deleted,
  // UploadUnfinished cleared and the caption "Upload".
  void CancelResume();
  // The guard of commands that make resuming impossible. Without an unfinished process
  // returns true at once; otherwise asks (Yes runs CancelResume and returns true).
  bool ConfirmCancelResume();
  // Sets UploadUnfinished and the caption of tbUpload ("Resume" / "Upload").
  void SetUploadUnfinished(bool value);

  // Waits until every cancel thread started so far has ended (tests, orderly shutdown).
  void WaitForCancelThreads();

 private:
  void startCancel(int64_t fileId);
  // Writes the done mark of segment `part` into the file in place; false (nothing written)
  // unless the file is still the one last seen.
  bool writeMarkInPlace(const std::string& file, int32_t part, unsigned char mark);
  // Replaces the record file whole with `rec`. Throws std::runtime_error.
  void writeWhole(const std::string& file, const TResumeUpload& rec);
  void rememberOnDisk(const std::string& file, const TResumeUpload& rec);

  // The record file as this object last wrote or read it, with the identity and time stamp
  // that show nobody else has replaced or changed it since.
  struct RecordOnDisk {
    bool known = false;
    TResumeUpload record;
    uint64_t dev = 0, ino = 0;
    int64_t size = 0, mtimeNs = 0;
  };
  RecordOnDisk onDisk_;

  UploadContext& ctx_;
  std::mutex threadsMutex_;
  std::vector<std::thread> threads_;
  CancelToken stop_;
};

}  // namespace zd
