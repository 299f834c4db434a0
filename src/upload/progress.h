#pragma once
// The progress display of a running upload process and the window controls around it, as the
// engine sees them. src/ui implements UploadWindow with the main window; the command-line
// front prints a progress line; NullUploadWindow draws nothing.
#include <cstdint>
#include <memory>
#include <string>

#include "upload/progress_math.h"
#include "upload/upload_outcome.h"

namespace zd {

struct UploadState;
class UploadRun;
class UploadListView;
class Clock;
class EventLog;
class UiThread;

// Every method runs on the user-interface thread unless it says otherwise. The engine tells
// the window where the process stands; the window decides what that looks like.
class UploadWindow {
 public:
  virtual ~UploadWindow() = default;
  // A progress snapshot: the bar and text of the current row, the uploaded amount, time left,
  // transfer rate and the tray hint.
  virtual void setProgress(const ProgressDisplay& d) = 0;
  // The main window's caption (the tray hint starts with it).
  virtual std::string caption() = 0;
  // The Upload command was accepted: the window takes no other command, shows the progress
  // in place of the list's size and hides the download link. Stopping is not offered yet.
  virtual void processStarting() = 0;
  // The driver runs: stopping is offered and the tray animates.
  virtual void processRunning() = 0;
  // The process ended, by itself (before its summary is shown), by errors or by the stop:
  // the tray stops animating and stopping is no longer offered. A front may tell the user
  // how it ended (a notification while the window is hidden).
  virtual void processEnded(const UploadOutcome& outcome) = 0;
  // The window is idle again: the size in place of the progress, commands enabled, the free
  // space drawn anew.
  virtual void processClosed() = 0;
  // What a process changed on the account. The engine reports it and does not reach the
  // account browser itself: the front's coordinator decides what, if anything, follows.
  // A process that ran to its end sent bytes: the space used on the account may have changed.
  // Called on the driver's thread, which waits for the call to return.
  virtual void spaceUsedChanged() = 0;
  // Files were uploaded into `folderId`. Called on the driver's thread or, by the stop, on the
  // user-interface thread; must not block on the driver.
  virtual void folderContentChanged(int64_t folderId) = 0;
};

class NullUploadWindow : public UploadWindow {
 public:
  void setProgress(const ProgressDisplay&) override {}
  std::string caption() override { return "Drennix Zoroduzo"; }
  void processStarting() override {}
  void processRunning() override {}
  void processEnded(const UploadOutcome&) override {}
  void processClosed() override {}
  void spaceUsedChanged() override {}
  void folderContentChanged(int64_t) override {}
};

// One refresh from the run's counters (UpdateProgress); the transfer rate is taken over a short
// window of the bytes the transport confirmed sent (run.RateMeter). User-interface thread.
// `nowMs` is Clock::monotonicMs(); `startMs` the process's start on the same scale.
ProgressDisplay UpdateProgress(UploadState& state, UploadRun& run, UploadListView& view,
                               UploadWindow& window, int64_t startMs, int64_t nowMs);

// The display of nothing sent (SetProgressZero). User-interface thread.
void SetProgressZero(UploadWindow& window);

// Enters (on) or leaves upload mode: every row Queued, or idle (done or not) by its entry;
// the column layout follows. User-interface thread.
void SetProgressColumn(UploadState& state, UploadListView& view, EventLog& log, bool on);

// Refreshes the display every 1500 ms while the process runs and segments are being handed
// out. An error of a refresh is logged as "TProgressThread.Execute: " + message and ends the
// thread. Runs on its own thread until the run ends or is stopped.
class TProgressThread {
 public:
  TProgressThread(std::shared_ptr<UploadRun> run, UploadState& state, UploadListView& view,
                  UploadWindow& window, EventLog& log, Clock& clock, UiThread& ui, int64_t startMs);
  void Execute();

 private:
  std::shared_ptr<UploadRun> run_;
  UploadState& state_;
  UploadListView& view_;
  UploadWindow& window_;
  EventLog& log_;
  Clock& clock_;
  UiThread& ui_;
  int64_t startMs_;
};

}  // namespace zd
