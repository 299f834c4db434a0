/*
 * Turns the counters of a running upload into the window's progress display and switches the list
 * in and out of upload mode. TProgressThread wakes every 1500 ms on its own thread and hands each
 * refresh to the user-interface thread through runSync. There UpdateProgress gathers the run's
 * counters, the state's total and a rate sample, computes the texts with ComputeProgress and
 * repaints the current row. Stop uses SetProgressColumn and SetProgressZero to put the window back
 * to idle.
 */
#include "upload/progress.h"

#include "core/event_log.h"
#include "core/ports.h"
#include "upload/segment_worker.h"
#include "upload/upload_run.h"
#include "upload/upload_list.h"
#include "upload/upload_state.h"
#include "upload/upload_view.h"

namespace zd {

ProgressDisplay UpdateProgress(UploadState& state, UploadRun& run, UploadListView& view,
                               UploadWindow& window, int64_t startMs, int64_t nowMs) {
  ProgressInputs in;
  // Clip the shared counter itself: a re-posted body may have been counted twice.
  int64_t fileSize = run.FileSize;
  int64_t sent = run.FileBytesSent;
  // On failure compare_exchange_strong loads the worker's newer count into `sent`, which may still
  // exceed fileSize; ComputeProgress clips it again.
  if (sent > fileSize) run.FileBytesSent.compare_exchange_strong(sent, fileSize);
  in.FileBytesSent = sent;
  in.FileSize = fileSize;
  in.DoneBytes = run.DoneBytes;
  {
    // TotalSize is the only input read under the state's lock.
    auto lock = state.lock();
    in.TotalSize = state.TotalSize;
  }
  for (const auto& w : run.busyWorkers()) in.WorkerSpeeds.push_back(w->Speed);
  // A -1 here, meaning no window rate yet, makes ComputeProgress sum the busy workers' speeds
  // instead.
  in.WindowRate = run.RateMeter.sample(nowMs, run.BytesOnWire);
  in.ElapsedMs = nowMs - startMs;
  in.Caption = window.caption();
  ProgressDisplay d = ComputeProgress(in);
  window.setProgress(d);
  view.repaintRow(state.CurrentListIndex);
  return d;
}

void SetProgressZero(UploadWindow& window) {
  ProgressDisplay d;
  d.ProgressText = kZeroProgressText;
  d.Uploaded = kZeroProgressText;
  d.TimeLeft = "0 sec";
  d.TransferRate = "0 KB/sec";
  d.TrayHint = window.caption();
  window.setProgress(d);
}

void SetProgressColumn(UploadState& state, UploadListView& view, EventLog& log, bool on) {
  try {
    state.ListInUploadMode = on;
    std::vector<EntryState> states;
    {
      auto lock = state.lock();
      states.reserve(state.arrayTItemToUpload.size());
      for (const auto& e : state.arrayTItemToUpload) {
        // One state per entry not deleted, in list order.
        if (e.Deleted) continue;
        states.push_back(on ? EntryState::Queued : IdleState(e.Uploaded));
      }
    }
    view.setAllRowStates(states);
    view.setUploadColumns(on);
  } catch (const std::exception& e) {
    log.AddToLog(std::string("SetProgressColumn: ") + e.what());
  }
}

TProgressThread::TProgressThread(std::shared_ptr<UploadRun> run, UploadState& state,
                                 UploadListView& view, UploadWindow& window, EventLog& log,
                                 Clock& clock, UiThread& ui, int64_t startMs)
    : run_(std::move(run)),
      state_(state),
      view_(view),
      window_(window),
      log_(log),
      clock_(clock),
      ui_(ui),
      startMs_(startMs) {}

void TProgressThread::Execute() {
  constexpr std::chrono::milliseconds kRefreshEvery{1500};
  try {
    // The rate's first sample: the first refresh then shows the rate since the start.
    ui_.runSync([&] { run_->RateMeter.sample(clock_.monotonicMs(), run_->BytesOnWire); });
    while (state_.UploadRunning && !run_->Finished.cancelled()) {
      if (!clock_.sleep(kRefreshEvery, &run_->Finished)) break;
      // While no segments are handed out, as after Stop, the loop only waits.
      if (!run_->SegmentsActive) continue;
      ui_.runSync([&] {
        // Checked again on the user-interface thread: Stop may have run there since the sleep, and
        // a refresh now would redraw progress over the zeroed display.
        if (run_->stopped() || !state_.UploadRunning) return;
        UpdateProgress(state_, *run_, view_, window_, startMs_, clock_.monotonicMs());
      });
    }
  } catch (const std::exception& e) {
    log_.AddToLog(std::string("TProgressThread.Execute: ") + e.what());
  }
}

}  // namespace zd
