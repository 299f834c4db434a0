#pragma once
// The progress display of a running upload process and the window controls around it, as the
// engine sees them. src/ui implements UploadWindow with the main window; the command-line
// front prints a progress line; NullUploadWindow draws nothing.
#include <cstdint>
#include <memory>
#include <string>

#include "upload/progress_math.h"

namespace zd {

struct UploadState;
class UploadRun;
class UploadListView;
class Clock;
class EventLog;
class UiThread;

// Every method runs on the user-interface thread unless it says otherwise.
class UploadWindow {
 public:
  virtual ~UploadWindow() = default;
  // The bar in the current row with ProgressText over it, lUploaded, lTimeLeft,
  // lTransferRate and the tray icon's hint.
  virtual void setProgress(const ProgressDisplay& d) = 0;
  // The main window's caption (the tray hint starts with it).
  virtual std::string caption() = 0;
  virtual void setStopVisible(bool visible) = 0;       // sbStop
  virtual void showProgressGroup(bool uploading) = 0;  // gbUploadProgress instead of gbSize
  virtual void hideDownloadLink() = 0;
  virtual void setCommandsEnabled(bool enabled) = 0;  // ButtonEnabled
  virtual void setWindowEnabled(bool enabled) = 0;
  virtual void setTrayAnimation(bool on) = 0;  // off shows the first tray icon
  virtual void redrawSpaceBar() = 0;
  // Fetches the free space again and waits for it (TGetFreeSpaceThread). Called on the
  // driver's thread.
  virtual void refreshFreeSpace() = 0;
  // Reloads a folder's listing (UpdateDir / TRefreshFolderThread). Called on the driver's
  // thread or, by the stop, on the user-interface thread; must not block on the driver.
  virtual void refreshFolder(int64_t folderId) = 0;
};

class NullUploadWindow : public UploadWindow {
 public:
  void setProgress(const ProgressDisplay&) override {}
  std::string caption() override { return "Drennix Zoroduzo"; }
  void setStopVisible(bool) override {}
  void showProgressGroup(bool) override {}
  void hideDownloadLink() override {}
  void setCommandsEnabled(bool) override {}
  void setWindowEnabled(bool) override {}
  void setTrayAnimation(bool) override {}
  void redrawSpaceBar() override {}
  void refreshFreeSpace() override {}
  void refreshFolder(int64_t) override {}
};

// One refresh from the run's counters (UpdateProgress). User-interface thread.
// `nowMs` is Clock::monotonicMs(); `startMs` the process's start on the same scale.
ProgressDisplay UpdateProgress(UploadState& state, UploadRun& run, UploadListView& view,
                               UploadWindow& window, int64_t startMs, int64_t nowMs);

// The display of nothing sent (SetProgressZero). User-interface thread.
void SetProgressZero(UploadWindow& window);

// Enters (on) or leaves upload mode: every row "Queued" with icon 46, or empty with 48 for
// uploaded entries and 49 for the others; the column layout follows. User-interface thread.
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
