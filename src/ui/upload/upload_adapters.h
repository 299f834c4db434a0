#pragma once
// The upload engine's ports implemented on the upload list model and the widgets around the
// list. Any thread may call them: on the GUI thread a change applies at once; from a worker it
// goes through the UploadPortQueue and the worker does not wait (see port_queue.h).
//
// The widgets are found by their object names (UploadWidgets::Find) and each may be missing;
// what belongs to the main window as a whole (its busy count, the tray, the free space and the
// folder listing) is reached through hooks that the upload feature sets.
#include <QAction>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <mutex>
#include <string>

#include "upload/progress.h"
#include "upload/upload_view.h"

class QAbstractButton;
class QAbstractItemView;
class QLabel;
class QSystemTrayIcon;
class QWidget;

namespace zd::ui {

class UploadListModel;
class UploadPortQueue;

struct UploadWidgets {
  QPointer<QAbstractItemView> list;        // lwUploadFiles
  QPointer<QLabel> totalSize;              // lTotalSize
  QPointer<QAction> upload, upload1;       // tbUpload, Upload1
  QPointer<QAction> clearAll;              // tbClearAll
  QPointer<QWidget> unavailable;           // lUnavailable
  QPointer<QWidget> hint1, hint2;          // lSelectFiles1, lSelectFiles2
  QPointer<QWidget> checked, unchecked;    // iCheckbox, iCheckbox_unchecked
  QPointer<QWidget> progressGroup;         // gbUploadProgress
  QPointer<QWidget> sizeGroup;             // gbSize
  QPointer<QLabel> uploaded, timeLeft, transferRate;  // lUploaded, lTimeLeft, lTransferRate
  QPointer<QWidget> stop;                  // sbStop

  // Every widget of `root` with one of the names above.
  static UploadWidgets Find(QObject* root);
};

// Column widths of the two layouts of the list.
void ApplyUploadColumns(QAbstractItemView* list, bool uploadMode);

class UploadListAdapter final : public UploadListView {
 public:
  UploadListAdapter(UploadListModel& model, UploadWidgets& widgets, UploadPortQueue& queue);

  // When set, the list commands' state goes here (the main window's enabling rule decides);
  // otherwise the actions are enabled directly.
  std::function<void(bool clearAll, bool upload)> listCommandsChanged;
  // When set, the "Clear list after upload" state goes here; otherwise the two pictures
  // iCheckbox / iCheckbox_unchecked are shown and hidden.
  std::function<void(bool)> clearAfterUploadChanged;

  void setRows(const std::vector<UploadRow>& rows) override;
  void setRowState(int32_t entryIndex, EntryState state) override;
  void setAllRowStates(const std::vector<EntryState>& states) override;
  void repaintRow(int32_t entryIndex) override;
  void setUploadColumns(bool uploadMode) override;
  void setTotalSize(int64_t totalBytes, bool exceedsFreeSpace) override;
  void setUploadCaption(const std::string& caption) override;
  void setListCommandsEnabled(bool clearAllEnabled, bool uploadEnabled) override;
  void setUnavailableVisible(bool visible) override;
  void showList() override;
  void setClearAfterUploadChecked(bool checked) override;

 private:
  UploadListModel& model_;
  UploadWidgets& w_;
  UploadPortQueue& q_;
};

class UploadWindowAdapter final : public UploadWindow {
 public:
  struct Hooks {
    std::function<QString()> caption;             // the main window's caption
    std::function<void()> beginBusy, endBusy;     // the window's commands off / back
    std::function<void()> hideDownloadLink;
    std::function<void()> redrawSpaceBar;
    // What a process changed on the account; the window decides what follows.
    std::function<void()> spaceUsedChanged;              // driver's thread; waits
    std::function<void(int64_t)> folderContentChanged;   // driver's or GUI thread; no wait
    std::function<void(int frame)> setTrayFrame;  // 0 idle, 1..5 while uploading
    std::function<void(const QString&)> setTrayHint;
    std::function<bool()> windowHidden;           // the window is not on screen
    // A desktop notification through the tray (title, text).
    std::function<void(const QString&, const QString&)> notify;
  };

  UploadWindowAdapter(UploadListModel& model, UploadWidgets& widgets, UploadPortQueue& queue,
                      Hooks hooks = {});
  Hooks& hooks() { return hooks_; }

  void setProgress(const ProgressDisplay& d) override;
  // On a worker: the caption as the GUI thread last read it.
  std::string caption() override;
  void processStarting() override;
  void processRunning() override;
  void processEnded(const UploadOutcome& outcome) override;
  void processClosed() override;
  void spaceUsedChanged() override;
  void folderContentChanged(int64_t folderId) override;

  bool trayAnimating() const { return trayTimer_.isActive(); }
  int trayFrame() const { return trayFrame_; }
  // One tick of the tray animation (the timer's; tests call it instead of waiting).
  void advanceTrayFrame();
  // The progress snapshot shown in the widgets (GUI thread; the queue's side of setProgress).
  void showProgress(const ProgressDisplay& d);

 private:
  // The GUI thread's side of the process steps.
  void processStartingHere();
  void processRunningHere();
  void processEndedHere(const UploadOutcome& outcome);
  void processClosedHere();

  UploadListModel& model_;
  UploadWidgets& w_;
  UploadPortQueue& q_;
  Hooks hooks_;
  std::mutex captionMutex_;
  std::string caption_ = "Drennix Zoroduzo";
  QTimer trayTimer_;
  int trayFrame_ = 0;
  // Whether this adapter turned the window's commands off (beginBusy without endBusy yet), so
  // that they are turned back on once; not UploadRunning, which is already false when the
  // queued processClosed step runs.
  bool busy_ = false;
};

}  // namespace zd::ui
