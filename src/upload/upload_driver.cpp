#include "upload/upload_driver.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "browser/account_state.h"
#include "core/event_log.h"
#include "core/file_util.h"
#include "core/paths.h"
#include "service/call_retry.h"
#include "service/md5.h"
#include "service/service_proxy.h"
#include "service/session.h"
#include "upload/resume_sessions.h"
#include "upload/upload_list.h"
#include "upload/upload_list_file.h"
#include "upload/upload_view.h"

namespace zd {

namespace {
constexpr int kMaxDriverWaitMs = 500;
// Memory for segments kept from the cut to the post (see handOutSegments).
constexpr int64_t kMaxSegmentMemory = 32 << 20;
constexpr const char* kUploadErrorCaption = "Upload error";
constexpr const char* kPartFileErrorText = "Cannot create part file";
constexpr const char* kUploadErrorText =
    "Uploading was interrupted by some errors. Please see logs for more details.";

std::string LastComponent(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

// The digest of a file fed while its part files are cut.
struct TUploadThread::Md5State {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  Md5State() { EVP_DigestInit_ex(ctx, EVP_md5(), nullptr); }
  ~Md5State() { EVP_MD_CTX_free(ctx); }
  void update(const char* p, size_t n) { EVP_DigestUpdate(ctx, p, n); }
  Md5Digest digest() {
    Md5Digest d{};
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx, d.data(), &len);
    return d;
  }
};

TUploadThread::TUploadThread(UploadEngine& engine, std::shared_ptr<UploadRun> run)
    : engine_(engine),
      ctx_(engine.ctx_),
      run_(std::move(run)),
      caller_(ctx_.log, ctx_.clock, ctx_.proxy, ctx_.session, "TUploadThread.", &run_->Stop),
      settings_(SegmentTransferSettings::FromOptions(engine.options_)) {}

// Runs fn on the user-interface thread; once the process was stopped it runs nothing and
// unwinds the driver instead.
void TUploadThread::ui(const std::function<void()>& fn) {
  bool ran = false;
  ctx_.ui.runSync([&] {
    if (run_->stopped()) return;
    fn();
    ran = true;
  });
  if (!ran) throw OperationCancelled();
}

void TUploadThread::setRow(size_t i, EntryState state) {
  ui([&] { ctx_.view.setRowState(static_cast<int32_t>(i), state); });
}

int64_t TUploadThread::parentId(int32_t parentNo) const {
  if (parentNo < 0 || parentNo >= static_cast<int32_t>(FolderIds.size())) return targetId_;
  return FolderIds[parentNo];
}

void TUploadThread::Execute() {
  try {
    ui([&] { ctx_.state.UploadRunning = true; });
    startMs_ = ctx_.clock.monotonicMs();
    targetId_ = ctx_.limits.CurrentFolderId;
    DirId = targetId_;
    run_->Aborted = false;

    auto progress = std::make_shared<TProgressThread>(run_, ctx_.state, ctx_.view, engine_.window_,
                                                      ctx_.log, ctx_.clock, ctx_.ui, startMs_);
    run_->threadStarted();
    std::thread([progress, run = run_] {
      progress->Execute();
      run->threadEnded();
    }).detach();
    ui([&] { engine_.window_.processRunning(); });

    walk();
    endProcess();
  } catch (const OperationCancelled&) {
    // Stopped: the stop command has put the window back; leave everything as it is.
  } catch (const std::exception& e) {
    if (!run_->stopped()) {
      try {
        errorPath(e.what());
      } catch (const std::exception&) {
      }
    }
  }
  run_->Finished.cancel();
}

void TUploadThread::walk() {
  size_t count;
  {
    auto lock = ctx_.state.lock();
    count = ctx_.state.arrayTItemToUpload.size();
  }
  for (size_t i = 0; i < count; ++i) {
    if (run_->stopped()) throw OperationCancelled();
    TItemToUpload e;
    {
      auto lock = ctx_.state.lock();
      e = ctx_.state.arrayTItemToUpload[i];
    }
    if (e.Deleted) continue;
    if (e.Uploaded && e.IsFile) {
      setRow(i, EntryState::FileDone);
      ++DoneEarlierCount;  // done by an earlier process: not counted as uploaded by this one
      run_->DoneBytes += std::max<int64_t>(e.Size, 0);
    } else if (e.Uploaded) {
      setRow(i, EntryState::FolderDone);
      FolderIds.push_back(e.CreatedFolderId);
    } else if (!e.IsFile) {
      if (DirectoryExists(e.Path)) {
        createFolder(i, e);
      } else {
        // Gone from the disk: keep the numbering (see the header).
        FolderIds.push_back(parentId(e.ParentNo));
        ++MissingCount;
      }
    } else if (UploadList::GetFileSizeByName(e.Path) >= 0) {
      uploadFile(i, e);
      if (run_->Aborted) return;
    } else {
      ++MissingCount;  // passed over; the row keeps "Queued"
    }
  }
}

// A folder the service refuses is marked failed; its contents go into the target folder.
void TUploadThread::createFolder(size_t i, const TItemToUpload& e) {
  const int64_t parent = parentId(e.ParentNo);
  const std::string name = LastComponent(e.Path);
  int64_t id = 0;
  try {
    id = caller_.call("Execute>createNewFolder", "createNewFolder",
                      [&](DesktopApp& app, const std::string& login, const std::string& password) {
                        return app.createNewFolder(login, password, parent, name);
                      });
  } catch (const OperationCancelled&) {
    throw;
  } catch (const std::exception&) {
    id = 0;
  }
  if (id != 0) {
    DirId = id;
    ui([&] {
      run_->SomethingUploaded = true;
      ctx_.view.setRowState(static_cast<int32_t>(i), EntryState::FolderDone);
      {
        auto lock = ctx_.state.lock();
        auto& entry = ctx_.state.arrayTItemToUpload[i];
        entry.Uploaded = true;
        entry.CreatedFolderId = id;
      }
      SaveEntryProgress(ctx_, i);
    });
  } else {
    setRow(i, EntryState::FolderFailed);
    ++FailedCount;
    DirId = targetId_;
  }
  FolderIds.push_back(DirId);
}

void TUploadThread::uploadFile(size_t i, const TItemToUpload& e) {
  run_->PartFailed = false;
  partFileError_.clear();
  // The size on the disk now: the entry's may be older than the file.
  FileSize = UploadList::GetFileSizeByName(e.Path);
  if (rejectTooLarge(i, e)) return;
  beginFile(i, e);
  resumeOrStart(e);
  openSession();
  sendSegments();
  bool segmentsCleared = false;
  const std::string error = finishFile(i, segmentsCleared);
  recordOutcome(i, error, segmentsCleared);
}

// A file not below the account's size limit is not sent at all.
bool TUploadThread::rejectTooLarge(size_t i, const TItemToUpload& e) {
  if (FileSize < ctx_.limits.MaxFileSize) return false;
  ctx_.log.AddToLog("File size is too large: " + e.Path);
  ui([&] {
    ctx_.view.setRowState(static_cast<int32_t>(i), EntryState::TooLarge);
    ctx_.state.ClearAfterUpload = false;
  });
  ++FailedCount;
  run_->DoneBytes += FileSize;
  return true;
}

void TUploadThread::beginFile(size_t i, const TItemToUpload& e) {
  FileName = e.Path;
  ui([&] {
    ctx_.state.CurrentListIndex = static_cast<int32_t>(i);
    run_->FileBytesSent = 0;
    run_->FileSize = FileSize;
    ctx_.view.setRowState(static_cast<int32_t>(i), EntryState::Uploading);
    ctx_.state.DrawItemProgress = true;
    ctx_.view.repaintRow(static_cast<int32_t>(i));
  });
}

// Resumes the half-uploaded copy the resume record names when it is this file's and the
// service still has it; otherwise starts the file anew.
void TUploadThread::resumeOrStart(const TItemToUpload& e) {
  TResumeUpload rec;
  {
    auto lock = ctx_.state.lock();
    rec = ctx_.state.ResumeUpload;
  }
  if (rec.Valid && rec.FileName == FileName && canResume(rec))
    resumeFile(rec);
  else
    startFile(rec, e);
}

bool TUploadThread::canResume(const TResumeUpload& rec) {
  const bool exists =
      serviceCall("Execute>uploadStartedFileExists", "uploadStartedFileExists",
                  [&](DesktopApp& app, const std::string& login, const std::string& password) {
                    return app.uploadStartedFileExists(login, password, rec.FileId);
                  });
  // A file that now fits in one segment is posted whole, as a new file: the half-uploaded
  // copy cannot be completed then.
  const int32_t partSize = rec.PartSize > 0 ? rec.PartSize : engine_.options_.SegmentSize;
  if (exists && CalcFileParts(FileSize, partSize).PartCount > 1) return true;
  if (exists) {
    ctx_.log.AddToLog("TUploadThread.Execute: " + FileName +
                      " now fits in one segment; its half-uploaded copy is cancelled");
    return false;
  }
  ui([&] {
    auto lock = ctx_.state.lock();
    ctx_.state.ResumeUpload.Valid = false;  // nothing on the service to cancel
  });
  ctx_.dialogs.show("Resume unavailable",
                    "Cannot resume uploading because incompleted file is not found on "
                    "servers. \n\rIt will be reuploaded.",
                    DialogIcon::Information, DialogButtons::Ok);
  return false;
}

// Goes on with the record's copy, with the segment size it was started with.
void TUploadThread::resumeFile(const TResumeUpload& rec) {
  DataCenterId = rec.DataCenter;
  DirId = rec.DirId;
  FileId = rec.FileId;
  plan_ = CalcFileParts(FileSize, engine_.options_.SegmentSize);
  if (rec.PartSize != plan_.PartSize && rec.PartSize > 0) {
    ui([&] {
      engine_.options_.SegmentSize = rec.PartSize;
      SaveUserOptions(engine_.options_, ctx_.paths.DataFolder, ctx_.paths.OptionsFile, ctx_.log);
    });
    plan_ = CalcFileParts(FileSize, rec.PartSize);
    ctx_.dialogs.show("Segment size reset",
                      "Size of file segment was changed to previous value to resume upload.",
                      DialogIcon::Information, DialogButtons::Ok);
  }
  ui([&] {
    auto lock = ctx_.state.lock();
    ctx_.state.ResumeUpload.Valid = plan_.PartCount != 1;
  });
}

// A new copy on the service: its data centre, and for a file of several segments its id
// (uploadStartFile), recorded in the resume record.
void TUploadThread::startFile(const TResumeUpload& rec, const TItemToUpload& e) {
  // A valid record that this file does not resume is about to be overwritten: cancel the
  // half-uploaded copy it names on the service and drop its part files first.
  if (rec.Valid) {
    ui([&] {
      engine_.resume_.RemoveResumeUploadFile();
      auto lock = ctx_.state.lock();
      ctx_.state.ResumeUpload.Valid = false;
    });
  }
  plan_ = CalcFileParts(FileSize, engine_.options_.SegmentSize);
  DirId = parentId(e.ParentNo);
  DataCenterId = static_cast<int32_t>(serviceCall(
      "GetFileDataCenter", "GetFileDataCenter",
      [](DesktopApp& app, const std::string& login, const std::string& password) {
        return app.getNewFileDataCenter(login, password);
      }));
  ui([&] {
    auto lock = ctx_.state.lock();
    auto& r = ctx_.state.ResumeUpload;
    std::fill(r.PartDone.begin(),
              r.PartDone.begin() + std::min<size_t>(plan_.PartCount, r.PartDone.size()), 0);
    r.FileName = FileName;
    r.DataCenter = DataCenterId;
    r.DirId = DirId;
    r.PartSize = plan_.PartSize;
    r.Login = ctx_.session.UserLogin();
    if (plan_.PartCount == 1) r.Valid = false;
  });
  if (plan_.PartCount == 1) {
    auto lock = ctx_.state.lock();
    FileId = ctx_.state.ResumeUpload.FileId;
    return;
  }
  FileId = serviceCall("Execute>uploadStartFile", "uploadStartFile",
                       [&](DesktopApp& app, const std::string& login, const std::string& password) {
                         return app.uploadStartFile(login, password, DirId,
                                                    LastComponent(FileName), FileSize);
                       });
  ui([&] {
    auto lock = ctx_.state.lock();
    ctx_.state.ResumeUpload.FileId = FileId;
    ctx_.state.ResumeUpload.Valid = true;
  });
}

// The upload session: its key for the folder and the upload address of the data centre.
void TUploadThread::openSession() {
  SessionKey = serviceCall(
      "GetSessionKey", "GetSessionKey",
      [&](DesktopApp& app, const std::string& login, const std::string& password) {
        return app.createUploadSessionKey(login, password, DirId);
      });
  UploadUrl = serviceCall("GetUploadUrl", "GetUploadUrl",
                          [&](DesktopApp& app, const std::string&, const std::string&) {
                            return app.getUploadFormUrl(DataCenterId, SessionKey);
                          });
}

void TUploadThread::sendSegments() {
  const int threads = std::max(1, engine_.options_.MaxThreads);
  run_->resizeSlots(std::min(plan_.PartCount, threads));
  ui([&] {
    run_->SegmentsActive = true;
  });
  if (FileId != -1) handOutSegments();
}

// Ends the segments' phase: the service checks the whole file against its MD5. Returns the
// file's error text, empty when it was accepted.
std::string TUploadThread::finishFile(size_t i, bool& segmentsCleared) {
  if (plan_.PartCount == 1) return onePartAccepted_ ? "" : "Error when uploading one-part file.";
  if (!partFileError_.empty()) {
    lastPartFileError_ = kPartFileErrorText + (": " + partFileError_);
    return lastPartFileError_;
  }
  if (run_->PartFailed || run_->Aborted) return "File segment was not uploaded.";
  segmentsCleared = true;
  ui([&] {
    run_->SegmentsActive = false;
    ctx_.view.setRowState(static_cast<int32_t>(i), EntryState::CheckingMd5);
    ctx_.state.DrawItemProgress = false;
    ctx_.view.repaintRow(static_cast<int32_t>(i));
  });
  const std::string md5 =
      sequentialMd5_ && md5_ ? Md5ToHex(md5_->digest()) : Md5ToHex(Md5OfFile(FileName));
  return serviceCall("Execute>uploadFinishFile", "uploadFinishFile",
                     [&](DesktopApp& app, const std::string& login, const std::string& password) {
                       return app.uploadFinishFile(login, password, FileId, md5);
                     });
}

// The row, the saved list and the resume record after the file: done, or failed (its copy on
// the service and its part files are then given up).
void TUploadThread::recordOutcome(size_t i, const std::string& error, bool segmentsCleared) {
  auto segmentsDone = [&] {  // inside the next step on the user-interface thread
    if (segmentsCleared) return;
    run_->SegmentsActive = false;
  };
  if (error.empty()) {
    ui([&] {
      segmentsDone();
      run_->SomethingUploaded = true;
      ctx_.view.setRowState(static_cast<int32_t>(i), EntryState::FileDone);
      {
        auto lock = ctx_.state.lock();
        ctx_.state.arrayTItemToUpload[i].Uploaded = true;
      }
      SaveEntryProgress(ctx_, i);
      {
        auto lock = ctx_.state.lock();
        ctx_.state.ResumeUpload.Valid = false;
      }
      engine_.resume_.RemoveResumeUploadFile();
      ctx_.state.DrawItemProgress = false;
      ctx_.view.repaintRow(static_cast<int32_t>(i));
    });
    ++UploadedCount;
  } else {
    ctx_.log.AddToLog("FileID:" + std::to_string(FileId) + "(dc " + std::to_string(DataCenterId) +
                      ")  " + error);
    ui([&] {
      segmentsDone();
      ctx_.view.setRowState(static_cast<int32_t>(i), EntryState::FileFailed);
      ctx_.state.ClearAfterUpload = false;
      engine_.resume_.RemoveResumeUploadFile();
      auto lock = ctx_.state.lock();
      ctx_.state.ResumeUpload.Valid = false;
    });
    ++FailedCount;
    if (run_->Aborted) return;
    ui([&] {
      ctx_.state.DrawItemProgress = false;
      ctx_.view.repaintRow(static_cast<int32_t>(i));
    });
  }
  run_->DoneBytes += FileSize;
}

// Hands the file's segments to the lowest free slot in increasing order and waits until
// every worker has ended. Returns false when handing out stopped early.
bool TUploadThread::handOutSegments() {
  sequentialMd5_ = true;
  onePartAccepted_ = false;
  md5_ = plan_.PartCount > 1 ? std::make_shared<Md5State>() : nullptr;
  // A segment's bytes stay in memory from the cut to its post, so the post does not read the
  // part file back: one buffer per worker, one being cut and one for a worker still letting go.
  const int buffers = run_->slotCount() + 2;
  auto pool = plan_.PartCount > 1 && int64_t{plan_.PartSize} * buffers <= kMaxSegmentMemory
                  ? SegmentBufferPool::Create(static_cast<size_t>(buffers))
                  : nullptr;
  // As many spares as part files can be finished while the next one is cut.
  spares_ =
      plan_.PartCount > 1 ? std::make_shared<PartFileSpares>(run_->slotCount() + 1) : nullptr;
  struct DropSpares {
    std::shared_ptr<PartFileSpares> spares;
    ~DropSpares() {
      if (spares) spares->close();
    }
  } dropSpares{spares_};
  bool completed = true;
  for (int32_t k = 0; k < plan_.PartCount; ++k) {
    if (run_->stopped()) throw OperationCancelled();
    bool done;
    {
      auto lock = ctx_.state.lock();
      done = plan_.PartCount > 1 && ctx_.state.ResumeUpload.PartDone[k];
    }
    if (done) {  // accepted in an earlier run
      run_->FileBytesSent += SegmentLength(plan_, FileSize, k);
      sequentialMd5_ = false;
      continue;
    }
    std::shared_ptr<SegmentBytes> bytes;
    cutSegment(k, pool.get(), bytes);
    // The next part is cut while the workers still send (above); only now wait for the lowest
    // free slot. A segment refused or aborted meanwhile ends the hand-out as well.
    const int slot = waitForFreeSlot();
    if (slot < 0) {
      completed = false;
      break;
    }
    startWorker(slot, k, std::move(bytes));
  }
  while (!run_->allSlotsFree()) {
    run_->waitUntilAllFree(kMaxDriverWaitMs);
    if (run_->stopped()) throw OperationCancelled();
  }
  return completed;
}

// Cuts segment k into its part file (a one-segment file is posted from the file itself),
// feeding the file's MD5. A failed cut marks the file lost; returns whether the cut worked.
bool TUploadThread::cutSegment(int32_t k, SegmentBufferPool* pool,
                               std::shared_ptr<SegmentBytes>& bytes) {
  if (plan_.PartCount == 1) {
    PartFileName = FileName;
    FirstByte = 0;
    return true;
  }
  // Cut here, not on the user-interface thread: copying a segment would hold the window for
  // its whole length. A part file cut while the process was stopped is taken back, so nothing
  // of a stopped process stays behind.
  try {
    auto md5 = md5_;
    bytes = pool ? pool->take() : nullptr;
    CutPart cut = GetFilePart(
        FileName, plan_, k, ctx_.paths.IncompletedFolder,
        [md5](const char* b, size_t n) { md5->update(b, n); }, bytes.get(), spares_.get());
    PartFileName = cut.PartFileName;
    FirstByte = cut.FirstByte;
  } catch (const std::exception& ex) {
    if (run_->stopped()) throw OperationCancelled();
    ctx_.log.AddToLog(std::string("TUploadThread.GetFilePart: ") + ex.what());
    partFileError_ = ex.what();  // shown too: the log may be on the same full disk
    run_->PartFailed = true;
  }
  if (run_->stopped()) {
    if (!run_->PartFailed) std::remove(PartFileName.c_str());
    throw OperationCancelled();
  }
  return !run_->PartFailed;
}

// The lowest free slot, waiting for one; -1 when the file is lost or the process aborted.
int TUploadThread::waitForFreeSlot() {
  int slot = run_->lowestFreeSlot();
  while (slot < 0 && !run_->PartFailed && !run_->Aborted) {
    run_->waitForSlotChange(kMaxDriverWaitMs);
    if (run_->stopped()) throw OperationCancelled();
    slot = run_->lowestFreeSlot();
  }
  return run_->PartFailed || run_->Aborted ? -1 : slot;
}

void TUploadThread::startWorker(int slot, int32_t k, std::shared_ptr<SegmentBytes> bytes) {
  SegmentJob job;
  job.Slot = slot;
  job.PartIndex = k;
  job.PartCount = plan_.PartCount;
  job.FileId = FileId;
  job.PartFileName = PartFileName;
  job.UploadUrl = UploadUrl;
  SegmentBodyFields fields{PartFileName, std::nullopt, FirstByte};
  if (plan_.PartCount != 1) fields.ResumableFileId = FileId;
  job.Body = BuildSegmentBody(MakeBoundary(ctx_.clock.now()), fields);
  job.Body.FileBytes = std::move(bytes);
  SegmentCallbacks cb;
  ResumeSessions& resume = engine_.resume_;
  EventLog& log = ctx_.log;
  const bool onePart = plan_.PartCount == 1;
  cb.UpdateResumeUploadFile = [&resume, onePart, this](int32_t part) {
    if (onePart) onePartAccepted_ = true;
    resume.UpdateResumeUploadFile(part);
  };
  cb.DeleteUploadedPart = [&log, spares = spares_,
                           size = SegmentLength(plan_, FileSize, k)](const std::string& path) {
    if (spares && spares->keep(path, size)) return;  // see PartFileSpares
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
      log.AddToLog("TPartUploadThread.DeleteUploadedPart: " + LastErrorMessage());
  };
  auto worker = std::make_shared<TPartUploadThread>(std::move(job), run_, settings_, ctx_.log,
                                                    ctx_.clock, ctx_.ui, std::move(cb));
  run_->takeSlot(slot);
  run_->setWorker(slot, worker);
  run_->threadStarted();
  run_->runOnSlot(slot, [worker, run = run_] {
    worker->Execute();
    run->threadEnded();
  });
}

void TUploadThread::endProcess() {
  ui([&] {
    ctx_.dialogs.closeByCaption("Abort uploading process");
    ctx_.dialogs.closeByCaption("Cannot add items");
    ctx_.state.UploadRunning = false;
  });
  run_->Finished.cancel();

  size_t rows = 0;
  {
    auto lock = ctx_.state.lock();
    for (const auto& e : ctx_.state.arrayTItemToUpload)
      if (!e.Deleted) ++rows;
  }
  UploadOutcome o;
  o.UploadedCount = UploadedCount;
  o.DoneEarlierCount = DoneEarlierCount;
  o.FailedCount = FailedCount;
  o.MissingCount = MissingCount;
  if (run_->Aborted) {
    ctx_.log.AddToLog("Number of retries has run up to the maximum. Uploading stopped.");
    o.end = UploadOutcome::End::Aborted;
    o.Summary = kUploadErrorText;
    engine_.setOutcome(o);
    ui([&] { engine_.window_.processEnded(o); });
    ctx_.dialogs.show(kUploadErrorCaption, kUploadErrorText, DialogIcon::Error, DialogButtons::Ok);
  } else {
    const int filesDone = UploadedCount + DoneEarlierCount;
    const bool all = rows - FolderIds.size() == static_cast<size_t>(filesDone);
    if (filesDone == 0)
      o.Summary = "No files have been uploaded";
    else if (all)
      o.Summary = "Files have been uploaded successfully";
    else
      o.Summary =
          "Not all files have been uploaded successfully.\n\rPlease see logs for more details.";
    // Why part files could not be cut (a full or read-only disk) is shown, not only logged.
    if (!lastPartFileError_.empty()) o.Summary += "\n\r" + lastPartFileError_;
    o.end = UploadOutcome::End::Completed;
    engine_.setOutcome(o);
    ui([&] { engine_.window_.processEnded(o); });
    ctx_.dialogs.show("Upload completed", o.Summary, DialogIcon::Information, DialogButtons::Ok);
    if (filesDone != 0 && all) ui([&] { engine_.resume_.CancelResume(); });
    run_->Aborted = true;  // no worker retries any more
  }
  engine_.window_.spaceUsedChanged();
  ui([&] { engine_.FinishUpload(); });
  if (UploadedCount > 0) engine_.window_.folderContentChanged(ctx_.limits.CurrentFolderId);
}

void TUploadThread::errorPath(const std::string& message) {
  ctx_.log.AddToLog("TUploadThread.Execute: " + message);
  UploadOutcome o;
  o.end = UploadOutcome::End::Error;
  o.UploadedCount = UploadedCount;
  o.DoneEarlierCount = DoneEarlierCount;
  o.FailedCount = FailedCount;
  o.MissingCount = MissingCount;
  o.Summary = kUploadErrorText;
  ui([&] {
    ctx_.state.ClearAfterUpload = false;
    ctx_.state.UploadRunning = false;
    engine_.window_.processEnded(o);
  });
  run_->Finished.cancel();
  engine_.setOutcome(o);
  ctx_.dialogs.show(kUploadErrorCaption, kUploadErrorText, DialogIcon::Error, DialogButtons::Ok);
  ui([&] {
    ctx_.state.DrawItemProgress = false;
    ctx_.view.repaintRow(ctx_.state.CurrentListIndex);
    engine_.FinishUpload();
  });
  if (UploadedCount > 0) engine_.window_.folderContentChanged(ctx_.limits.CurrentFolderId);
}

}  // namespace zd
