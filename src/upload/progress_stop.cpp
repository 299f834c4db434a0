// The stop command of a running upload process.
#include "browser/account_state.h"
#include "core/event_log.h"
#include "core/ports.h"
#include "upload/progress.h"
#include "upload/upload_driver.h"
#include "upload/upload_view.h"

namespace zd {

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
    ctx_.state.SegmentsActive = false;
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
  if (run->SomethingUploaded) window_.refreshFolder(ctx_.limits.CurrentFolderId);
  ctx_.state.DrawItemProgress = false;
  ctx_.view.repaintRow(ctx_.state.CurrentListIndex);
  SetProgressColumn(ctx_.state, ctx_.view, ctx_.log, false);
  SetProgressZero(window_);
  window_.processClosed();
}

}  // namespace zd
