// The upload engine: the Upload command, the start of the driver, the end of a process and
// the stop commands.
#include "upload/upload_engine.h"

#include "browser/account_state.h"
#include "core/event_log.h"
#include "core/ports.h"
#include "service/session.h"
#include "upload/resume_sessions.h"
#include "upload/upload_driver.h"
#include "upload/upload_list.h"
#include "upload/upload_list_file.h"
#include "upload/upload_view.h"

namespace zd {

UploadEngine::UploadEngine(UploadContext& ctx, UploadList& list, ResumeSessions& resume,
                           TUserOptions& options, UploadWindow& window)
    : ctx_(ctx), list_(list), resume_(resume), options_(options), window_(window) {}

UploadEngine::~UploadEngine() {
  if (driver_.joinable()) driver_.join();
  for (auto& r : runs_) r->waitForThreads();
}

bool UploadEngine::tbUploadClick(bool confirm) {
  if (ctx_.state.UploadRunning) return false;
  {
    auto lock = ctx_.state.lock();
    if (ctx_.state.arrayTItemToUpload.empty()) return false;
  }
  if (!ctx_.session.UploadAllowed) {
    ctx_.dialogs.show("Uploading temporarily unavailable",
                      "The ability to upload files is temporarily unavailable. We're very sorry "
                      "for the inconvenience.",
                      DialogIcon::Warning, DialogButtons::Ok);
    return false;
  }
  if (confirm &&
      ctx_.dialogs.show("Upload confirmation", "Are you sure you want to upload the files?",
                        DialogIcon::Question, DialogButtons::OkCancel) != DialogResult::Ok)
    return false;
  int64_t total;
  {
    auto lock = ctx_.state.lock();
    total = ctx_.state.TotalSize;
  }
  if (total >= ctx_.limits.FreeSpace) {
    ctx_.dialogs.show("Not enough free space",
                      "There isn't enough free space in your virtual drive", DialogIcon::Error,
                      DialogButtons::Ok);
    return false;
  }
  window_.processStarting();
  SetProgressColumn(ctx_.state, ctx_.view, ctx_.log, true);
  resume_.SetUploadUnfinished(true);
  {
    auto lock = ctx_.state.lock();
    ctx_.state.arrayTItemToUpload[0].TargetFolderId = ctx_.limits.CurrentFolderId;
  }
  UpdateUploadListFile(ctx_);

  // The process counts as running from here, so a stop given at once is not lost.
  ctx_.state.UploadRunning = true;
  run_ = std::make_shared<UploadRun>(++generation_);
  runs_.push_back(run_);
  {
    std::lock_guard<std::mutex> lock(outcomeMutex_);
    outcome_ = UploadOutcome{};
  }
  // TStartUploadThread: waits for the previous driver, then becomes the new one.
  std::thread previous = std::move(driver_);
  driver_ = std::thread([this, run = run_, previous = std::move(previous)]() mutable {
    if (previous.joinable()) previous.join();
    TUploadThread(*this, run).Execute();
  });
  return true;
}

void UploadEngine::FinishUpload() {
  SetProgressZero(window_);
  SetProgressColumn(ctx_.state, ctx_.view, ctx_.log, false);
  window_.processClosed();
  if (ctx_.state.ClearAfterUpload) list_.tbClearAllClick();
}

void UploadEngine::WaitForIdle() {
  if (driver_.joinable()) driver_.join();
}

UploadOutcome UploadEngine::LastOutcome() const {
  std::lock_guard<std::mutex> lock(outcomeMutex_);
  return outcome_;
}

void UploadEngine::setOutcome(const UploadOutcome& o) {
  std::lock_guard<std::mutex> lock(outcomeMutex_);
  outcome_ = o;
}

// ---- The stop commands ----

void UploadEngine::sbStopClick() {
  DialogResult r = ctx_.dialogs.show(
      "Abort uploading process",
      "You are about to stop uploading process. But it's possible to resume uploading later. "
      "\n\rAre you sure?",
      DialogIcon::Question, DialogButtons::OkCancel);
  if (r != DialogResult::Ok || !ctx_.state.UploadRunning) return;
  Stop();
}

void UploadEngine::RequestStop() {
  auto run = run_;
  if (run) {
    run->Stop.cancel();
    run->Finished.cancel();
  }
}

// Immediate in effect: the run's token aborts transfers and waits at once, and every step
// of the driver and the workers that would change something runs on this thread after a
// check of that token, so nothing of the process changes after this returns. Threads still
// unwinding end by themselves; the next Upload waits for the old driver first.
void UploadEngine::Stop() {
  auto run = run_;
  if (!run || !ctx_.state.UploadRunning) return;
  try {
    run->Stop.cancel();
    run->Finished.cancel();
    run->SegmentsActive = false;
    run->freeAllSlots();
  } catch (const std::exception& e) {
    ctx_.log.AddToLog(std::string("sbStopClick: ") + e.what());
  }
  ctx_.state.UploadRunning = false;
  UploadOutcome o = LastOutcome();
  o.end = UploadOutcome::End::Stopped;
  setOutcome(o);
  try {
    window_.processEnded(o);
  } catch (const std::exception& e) {
    ctx_.log.AddToLog(std::string("sbStopClick: ") + e.what());
  }
  if (run->SomethingUploaded) window_.folderContentChanged(ctx_.limits.CurrentFolderId);
  ctx_.state.DrawItemProgress = false;
  ctx_.view.repaintRow(ctx_.state.CurrentListIndex);
  SetProgressColumn(ctx_.state, ctx_.view, ctx_.log, false);
  SetProgressZero(window_);
  window_.processClosed();
}

}  // namespace zd
