#pragma once
// The upload feature's engine side in the desktop program: it owns the upload list, the
// resume record and the upload engine with their shared state, the list model and the Qt
// implementations of the engine's ports, and handles the commands and the mouse and keys of
// `lwUploadFiles`.
//
// GUI thread only. The engine's steps are serialised by one lock instead of running on the GUI
// thread (engine_lock.h): workers run theirs under it, and every command here takes it. What
// the workers show reaches the window through the UploadPortQueue without them waiting; the
// message boxes of the Dialogs given here still wait for the user. The destructor stops a
// running process (it stays resumable) and waits for its threads while the GUI thread keeps
// handling events.
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>

#include "ui/upload/engine_lock.h"
#include "ui/upload/port_queue.h"
#include "ui/upload/upload_adapters.h"
#include "ui/upload/upload_list_model.h"
#include "upload/resume_sessions.h"
#include "upload/upload_driver.h"
#include "upload/upload_list.h"
#include "upload/upload_state.h"

class QAbstractItemView;
class QMouseEvent;
class QKeyEvent;

namespace zd {
class EventLog;
class Dialogs;
class UiThread;
class Clock;
class SessionState;
class ServiceProxyHolder;
struct AccountLimits;
struct AppPaths;
struct TUserOptions;
}  // namespace zd

namespace zd::ui {

class UploadResultDelegate;

// The window's services the controller is built on. They are not kept: the controller's
// UploadContext takes them, with the dialogs and the user-interface thread wrapped by the
// engine lock and the state and list port the controller owns.
struct UploadServices {
  EventLog& log;
  Dialogs& dialogs;
  UiThread& ui;
  Clock& clock;
  AccountLimits& limits;
  SessionState& session;
  ServiceProxyHolder& proxy;
  const AppPaths& paths;
  TUserOptions& options;
};

class UploadController : public QObject {
  Q_OBJECT
 public:
  UploadController(UploadServices services, QObject* parent = nullptr);
  ~UploadController() override;

  UploadState& state() { return state_; }
  UploadList& list() { return *list_; }
  ResumeSessions& resume() { return *resume_; }
  UploadEngine& engine() { return *engine_; }
  UploadListModel& model() { return model_; }
  UploadWidgets& widgets() { return widgets_; }
  UploadListAdapter& listAdapter() { return listView_; }
  UploadWindowAdapter& windowAdapter() { return window_; }
  UploadWindowAdapter::Hooks& windowHooks() { return window_.hooks(); }
  // The lock that serialises the engine's steps; hold it (EngineGuard) to call the engine
  // objects above directly.
  EngineLock& engineLock() { return lock_; }
  UploadPortQueue& portQueue() { return queue_; }
  // What the workers queued for the window appears now (otherwise within ~100 ms).
  void flushViewChanges() { queue_.flush(); }

  // Shows the model in `list` (normally lwUploadFiles) with the "Result" delegate and takes
  // its mouse and key handling. The widgets found by name under `root` join the ports.
  void attach(QAbstractItemView* list, QObject* root);

  // --- Start-up steps (the account browser's hooks) ---
  // Restores the saved list after sign-in; returns the entries restored.
  int restoreSavedList();
  // Restores the saved list of the signed-in user once, before anything else joins the list
  // (command-line paths come before the account's data has loaded). False when already done
  // or no user folder is known yet.
  bool restoreSavedListOnce();
  // The folder the saved process uploads into (0 when none was saved).
  int64_t savedUploadFolder();
  // Reads the resume record at the end of the account's data load.
  void checkForResume();

  // --- Commands ---
  // Adds files and folders; refused with "Cannot add items" while a process runs.
  void addPaths(const QStringList& paths);
  // A text of double-quoted paths from another start of the program.
  void addQuotedPaths(const QString& text);
  void selectFiles(QWidget* parent);
  void selectFolder(QWidget* parent);
  void clearAll();
  // The Upload command; `confirm` false skips the confirmation (the window's first activation).
  bool upload(bool confirm = true);
  void stop();  // the stop command, with its confirmation
  void setClearAfterUpload(bool value);
  // Removes the selected rows' entries (the Delete key, a click on a remove mark).
  bool deleteSelected();

  bool uploadMode() const { return state_.ListInUploadMode; }
  int rowCount() const { return model_.rowCount(); }

  // --- The list's mouse, for the view's event filter and tests (viewport coordinates) ---
  // Whether `pos` lies on the remove mark of a row whose entry is not yet uploaded.
  bool overRemoveMark(const QPoint& pos) const;
  void listMouseMoved(const QPoint& pos);
  void listMouseReleased(const QPoint& pos);
  // True when the key was handled.
  bool listKeyPressed(int key);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void selectNestedRows(int folderRow);

  EngineLock lock_;
  EngineUiThread engineUi_;
  EngineDialogs engineDialogs_;
  UploadState state_;
  UploadListModel model_;
  UploadPortQueue queue_;
  UploadWidgets widgets_;
  UploadListAdapter listView_;
  UploadWindowAdapter window_;
  UploadContext ctx_;
  std::unique_ptr<ResumeSessions> resume_;
  std::unique_ptr<UploadList> list_;
  std::unique_ptr<UploadEngine> engine_;
  QPointer<QAbstractItemView> view_;
  std::string restoredFrom_;  // the list file restored last
  UploadResultDelegate* delegate_ = nullptr;
};

}  // namespace zd::ui
