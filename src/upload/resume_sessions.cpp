/*
 * Keeps the resume record of a multi-segment upload on disk and cancels the file on the service
 * when its resume is dropped. CheckForResume loads the record into ctx_.state.ResumeUpload;
 * UpdateResumeUploadFile marks one segment done, writing one byte in place when the file is known
 * to match the record and rewriting it whole otherwise. onDisk_ holds the record and file stamp
 * last written or read, and is cleared before any whole write or removal. RemoveResumeUploadFile
 * deletes the record and part files and starts a TCancelUploadFileThread on its own thread; the
 * destructor cancels these through stop_ and joins them.
 */
#include "resume_sessions.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "core/event_log.h"
#include "core/file_util.h"
#include "core/paths.h"
#include "service/service_proxy.h"
#include "service/session.h"
#include "upload_list.h"
#include "upload_list_file.h"
#include "upload_view.h"

namespace zd {
namespace {

// Part of the error text meaning the service holds no such file: there is nothing to cancel, so
// retries stop.
constexpr const char* kNoFileAnswer = "uploadCancelFile no file";

// Deletes every file of `folder` (hidden ones too); the first failure ends the deletion and
// is thrown. A missing folder holds nothing.
void DeletePartFiles(const std::string& folder) {
  // No folder set: nothing to delete.
  if (folder.empty()) return;
  DIR* d = ::opendir(folder.c_str());
  if (!d) {
    if (errno == ENOENT) return;
    throw std::runtime_error("cannot read " + folder + ": " + std::strerror(errno));
  }
  std::string failure;
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    std::string path = folder + "/" + e->d_name;
    struct stat st;
    // lstat does not follow links, so a link to a folder is unlinked, not skipped; an entry lstat
    // cannot read goes on to unlink.
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    if (::unlink(path.c_str()) != 0) {
      failure = "cannot delete " + path + ": " + std::strerror(errno);
      break;
    }
  }
  ::closedir(d);
  // The folder is closed before the failure is thrown, so the handle is released either way.
  if (!failure.empty()) throw std::runtime_error(failure);
}

}  // namespace

TCancelUploadFileThread::TCancelUploadFileThread(ServiceProxyHolder& proxy, SessionState& session,
                                                 EventLog& log, Clock& clock, int64_t fileId,
                                                 CancelToken* token)
    : proxy_(proxy), session_(session), log_(log), clock_(clock), fileId_(fileId), token_(token) {}

void TCancelUploadFileThread::Execute() {
  // At most five attempts, 10 s apart, so about 40 s of waiting at worst; stop_ is checked before
  // each.
  for (int attempt = 1; attempt <= 5; ++attempt) {
    if (token_ && token_->cancelled()) return;
    try {
      auto service = proxy_.get();
      // A missing proxy counts as a failed attempt: logged, then retried.
      if (!service) throw std::runtime_error("no service proxy");
      service->uploadCancelFile(session_.UserLogin(), session_.UserPassword(), fileId_);
      return;
    } catch (const std::exception& e) {
      std::string message = e.what();
      log_.AddToLog("TCancelUploadFileThread.Execute (" + std::to_string(attempt) +
                    "): " + message);
      if (message.find(kNoFileAnswer) != std::string::npos) return;
    }
    // No wait after the fifth attempt; a false return from the sleep ends the thread as the cancel
    // check does.
    if (attempt < 5 && !clock_.sleep(std::chrono::milliseconds(10000), token_)) return;
  }
}

ResumeSessions::ResumeSessions(UploadContext& ctx) : ctx_(ctx) {}

namespace {
struct FileStamp {
  uint64_t dev = 0, ino = 0;
  int64_t size = -1, mtimeNs = 0;
};
// Modification time in nanoseconds: tv_sec 10 and tv_nsec 250 give 10000000250.
FileStamp StampOf(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
          static_cast<int64_t>(st.st_size),
          static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}
}  // namespace

void ResumeSessions::rememberOnDisk(const std::string& file, const TResumeUpload& rec) {
  // Cleared first so a failed stat leaves no stale record believed to be on disk.
  onDisk_.known = false;
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return;
  const FileStamp s = StampOf(st);
  onDisk_.record = rec;
  onDisk_.dev = s.dev;
  onDisk_.ino = s.ino;
  onDisk_.size = s.size;
  onDisk_.mtimeNs = s.mtimeNs;
  onDisk_.known = true;
}

namespace {
// Whether a and b are the same record but for the done mark of segment `part`.
bool SameButMark(const TResumeUpload& a, const TResumeUpload& b, size_t part) {
  const auto& x = a.PartDone;
  const auto& y = b.PartDone;
  // PartDone is compared in two pieces around byte `part`; for part 0 the first piece is empty and
  // the second covers bytes 1 to 52431. The caller's range check keeps `part` below the array
  // size.
  return a.Valid == b.Valid && a.DataCenter == b.DataCenter && a.DirId == b.DirId &&
         a.FileId == b.FileId && a.FileName == b.FileName && a.PartSize == b.PartSize &&
         a.Login == b.Login && std::memcmp(x.data(), y.data(), part) == 0 &&
         std::memcmp(x.data() + part + 1, y.data() + part + 1, x.size() - part - 1) == 0;
}
}  // namespace

bool ResumeSessions::writeMarkInPlace(const std::string& file, int32_t part, unsigned char mark) {
  // One byte cannot be torn by a crash; a power failure may lose the newest marks, which only
  // sends those segments again.
  constexpr off_t kPartDoneAt = 280;
  const size_t k = static_cast<size_t>(part);
  // Only called with onDisk_.known; a mark already on disk needs no write.
  if (mark == onDisk_.record.PartDone[k]) return true;
  // Without O_CREAT a missing file fails, and O_NOFOLLOW fails on a link; either way the caller
  // rewrites the whole file.
  int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st {};
  bool done = false;
  if (::fstat(fd, &st) == 0) {
    const FileStamp s = StampOf(st);
    // The byte is written only if the open file has the device, inode, size and modification time
    // last remembered; the second fstat reads the time the write produced.
    done = s.dev == onDisk_.dev && s.ino == onDisk_.ino && s.size == onDisk_.size &&
           s.mtimeNs == onDisk_.mtimeNs &&
           ::pwrite(fd, &mark, 1, kPartDoneAt + static_cast<off_t>(k)) == 1 &&
           ::fstat(fd, &st) == 0;
  }
  ::close(fd);
  // On false the caller rewrites the whole file.
  if (!done) return false;
  onDisk_.record.PartDone[k] = mark;
  // Keeping the new time lets the next mark go in place too; a one-byte overwrite changes neither
  // size nor inode.
  onDisk_.mtimeNs = StampOf(st).mtimeNs;
  return true;
}

void ResumeSessions::writeWhole(const std::string& file, const TResumeUpload& rec) {
  // Cleared before writing, so a throw from CreateDir or WriteFileAtomically leaves onDisk_
  // unknown and the next mark rewrites whole.
  onDisk_.known = false;
  CreateDir(std::filesystem::path(file).parent_path().string());
  WriteFileAtomically(file, EncodeResumeUpload(rec), Durability::ProgramCrashSafe);
  rememberOnDisk(file, rec);
}

ResumeSessions::~ResumeSessions() {
  // stop_ is the token each cancel thread checks and sleeps on, so cancelling it first shortens
  // the joins that follow.
  stop_.cancel();
  WaitForCancelThreads();
}

void ResumeSessions::WaitForCancelThreads() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(threadsMutex_);
    // Joined outside the lock, so startCancel is not held up on threadsMutex_ during a join.
    threads.swap(threads_);
  }
  for (auto& t : threads)
    if (t.joinable()) t.join();
}

void ResumeSessions::startCancel(int64_t fileId) {
  std::lock_guard<std::mutex> lock(threadsMutex_);
  // The thread uses `this`; the destructor's join keeps ResumeSessions alive until it ends.
  threads_.emplace_back([this, fileId] {
    TCancelUploadFileThread(ctx_.proxy, ctx_.session, ctx_.log, ctx_.clock, fileId, &stop_)
        .Execute();
  });
}

void ResumeSessions::UpdateResumeUploadFile(int32_t partIndex) {
  try {
    // Valid range is 0 to 52431; an out-of-range index is only logged.
    if (partIndex < 0 || partIndex >= static_cast<int32_t>(kPartDoneCount))
      throw std::out_of_range("segment " + std::to_string(partIndex) + " is out of range");
    const std::string file = ctx_.paths.ResumeSessionsFile;
    if (file.empty()) throw std::runtime_error("no user folder is set");
    // When the file last seen differs from the record only in this segment's done mark, that
    // byte is written in place; otherwise (a new file, or the file changed by someone else)
    // the record replaces the file whole.
    bool inPlace;
    {
      auto lock = ctx_.state.lock();
      // The state's record is marked first, whether or not the file write succeeds.
      ctx_.state.ResumeUpload.PartDone[partIndex] = 1;
      // Decided under the same lock as the mark: onDisk_.record lacks it, the state's record has
      // it.
      inPlace = onDisk_.known && SameButMark(onDisk_.record, ctx_.state.ResumeUpload,
                                             static_cast<size_t>(partIndex));
    }
    if (inPlace && writeMarkInPlace(file, partIndex, 1)) return;
    // The record, about 53 KB, is copied to the heap rather than the stack.
    auto rec = std::make_unique<TResumeUpload>();
    {
      auto lock = ctx_.state.lock();
      *rec = ctx_.state.ResumeUpload;
    }
    writeWhole(file, *rec);
  } catch (const std::exception& e) {
    // The log names TPartUploadThread as the caller.
    ctx_.log.AddToLog(std::string("TPartUploadThread.UpdateResumeUploadFile: ") + e.what());
  }
}

void ResumeSessions::CheckForResume() {
  {
    auto lock = ctx_.state.lock();
    // Cleared first, so any early return or error leaves nothing to resume.
    ctx_.state.ResumeUpload.Valid = false;
  }
  try {
    const std::string file = ctx_.paths.ResumeSessionsFile;
    if (file.empty() || !FileExists(file)) return;
    std::string data = ReadFileHead(file, kResumeUploadSize);  // one record; the rest is unused
    // A short file offers no resume and logs nothing.
    if (data.size() < kResumeUploadSize) return;  // no whole record
    TResumeUpload r = DecodeResumeUpload(reinterpret_cast<const unsigned char*>(data.data()));
    // A segment size of zero or less is logged and offers no resume.
    if (r.PartSize <= 0)
      throw std::runtime_error("the record holds no segment size; nothing to resume");
    // Remembered as stored (its own Valid byte) when the file is exactly its encoding, so that
    // the next done mark can go in place.
    if (data.size() == kResumeUploadSize && EncodeResumeUpload(r) == data) rememberOnDisk(file, r);
    // onDisk_ keeps the stored Valid byte; if it was 0, SameButMark fails and the first mark
    // rewrites the file with Valid 1.
    r.Valid = true;
    auto lock = ctx_.state.lock();
    ctx_.state.ResumeUpload = r;
  } catch (const std::exception& e) {
    ctx_.log.AddToLog(std::string("CheckForResume: ") + e.what());
  }
}

void ResumeSessions::RemoveResumeUploadFile() {
  bool valid;
  int64_t fileId;
  {
    auto lock = ctx_.state.lock();
    valid = ctx_.state.ResumeUpload.Valid;
    fileId = ctx_.state.ResumeUpload.FileId;
  }
  // The service cancel runs in the background; this call does not wait for it.
  if (valid) startCancel(fileId);
  onDisk_.known = false;
  const std::string file = ctx_.paths.ResumeSessionsFile;
  // A missing file is no error; a failed delete is logged and the part files are still deleted.
  if (!file.empty() && FileExists(file) && std::remove(file.c_str()) != 0)
    ctx_.log.AddToLog("RemoveResumeUploadFile: cannot delete " + file + ": " +
                      std::strerror(errno));
  try {
    DeletePartFiles(ctx_.paths.IncompletedFolder);
  } catch (const std::exception& e) {
    ctx_.log.AddToLog(std::string("RemoveResumeUploadFile: ") + e.what());
  }
}

void ResumeSessions::CancelResume() {
  bool valid;
  {
    auto lock = ctx_.state.lock();
    valid = ctx_.state.ResumeUpload.Valid;
  }
  // Only a valid record removes files and cancels on the service; the done marks and list are
  // cleared either way.
  if (valid) {
    RemoveResumeUploadFile();
    auto lock = ctx_.state.lock();
    ctx_.state.ResumeUpload.Valid = false;
  }
  std::vector<EntryState> rowStates;
  {
    auto lock = ctx_.state.lock();
    auto& list = ctx_.state.arrayTItemToUpload;
    for (auto& e : list) {
      // Every entry loses its done mark, deleted ones too; states are collected only for entries
      // not deleted.
      e.Uploaded = false;
      if (!e.Deleted) rowStates.push_back(EntryState::Idle);
    }
    if (!list.empty()) list[0].TargetFolderId = 0;
  }
  ClearUploadList(ctx_);
  SetUploadUnfinished(false);
  // Outside a process the rows show the done marks that were just cleared.
  if (!ctx_.state.ListInUploadMode) ctx_.view.setAllRowStates(rowStates);
}

bool ResumeSessions::ConfirmCancelResume() {
  // With no unfinished process nothing is asked and the caller may go on.
  if (!ctx_.state.UploadUnfinished) return true;
  DialogResult answer = ctx_.dialogs.show(
      "Resume uploading",
      "The last upload process was not completed. It will be impossible to resume uploading "
      "after that. \n\rWould you like to continue?",
      DialogIcon::Question, DialogButtons::YesNo);
  // Any answer but Yes cancels nothing and tells the caller to stop.
  if (answer != DialogResult::Yes) return false;
  CancelResume();
  return true;
}

void ResumeSessions::SetUploadUnfinished(bool value) {
  // The flag and caption change together: "Resume" while unfinished, "Upload" otherwise.
  ctx_.state.UploadUnfinished = value;
  ctx_.view.setUploadCaption(value ? "Resume" : "Upload");
}

}  // namespace zd
