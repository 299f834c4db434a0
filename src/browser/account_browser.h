#pragma once
// The account browser's logic: the data load (TGetDataThread), the free-space query
// (TGetFreeSpaceThread), reloading a folder (UpdateDir), filling the file list (FillMyItems),
// the sort state with its column-header and sort-menu rules, and the refresh worker.
//
// Threads: service calls run on the caller's thread; every change of the view is handed to the
// UiThread. One reload or load at a time (the main window's commands are disabled meanwhile).
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "browser/account_data.h"
#include "browser/account_state.h"
#include "browser/browser_view.h"
#include "core/event_log.h"
#include "core/ports.h"
#include "service/service_proxy.h"
#include "service/session.h"

namespace zd {

struct BrowserDeps {
  AccountData& account;
  AccountLimits& limits;
  SessionState& session;
  ServiceProxyHolder& proxy;
  EventLog& log;
  Clock& clock;
  Dialogs& dialogs;
  UiThread& ui;
  BrowserView& view;
  char decimalSeparator = '.';
  // Upload-list hooks of the end of the data load; each may be empty.
  std::function<int64_t()> savedUploadFolder;  // TargetFolderId of the first entry, or 0
  std::function<void()> checkForResume;
  std::function<void()> afterLoad;  // repaint the upload list, colour the total size
};

class AccountBrowser {
 public:
  explicit AccountBrowser(BrowserDeps deps) : d_(std::move(deps)) {}

  // TGetDataThread.Execute on the calling thread: limits, free space, folders, rows; then
  // ShowLoadedData on the UiThread. Returns DataLoadOk. A failure is logged, shown once as
  // "Unexpected error", leaves only Exit enabled and asks the view to terminate the program.
  // A cancelled `stop` (the loading window closed early) ends the load without touching the
  // view: no message, no step handed to the UiThread after the cancel; returns false.
  bool LoadData(CancelToken* stop = nullptr);
  bool DataLoadOk() const { return dataLoadOk_.load(); }
  bool LoadFinished() const { return loadFinished_.load(std::memory_order_acquire); }

  // TGetFreeSpaceThread: FreeSpace := getFreeSpace; five failures keep the old value.
  void GetFreeSpace();

  // Reloads a folder from the service and shows it. A folder id that no row holds shows the
  // top folder instead.
  void UpdateDir(int64_t folderId);
  // Fills the list from a row (sorted copy) and makes it the current folder.
  void FillMyItems(int32_t row, int sortColumn, bool ascending);
  // The file list's column header (0-based column index, 0..5).
  void ColumnClick(int column);
  // "Arrange Icons By": 1 Name, 2 Size, 3 Type, 4 Time.
  void SortMenuClick(int item);
  // TRefreshFolderThread.Execute on the calling thread.
  void RefreshCurrentFolder();
  void FillSpaceBar(int64_t spaceLimit, int64_t freeSpace);
  // Logout: empties the rows, tree, list and sort state, shows an empty space bar and a zero
  // size limit; MaxFileSize and FreeSpace become 0 (SpaceLimit stays). User-interface thread.
  void Logout();

  // The header column that shows the sort icon (0..3), -1 when none.
  int HeaderIconColumn() const { return headerIconColumn_; }

 private:
  // Puts freshly loaded rows in place of the shown ones (user-interface thread).
  void ReplaceAccount(AccountData&& loaded);
  void ShowLoadedData();
  void LinkItems(int32_t row, MyArrayOf_tns1_AccountItem& items);
  void SelectAndExpand(int32_t row, bool expand);

  BrowserDeps d_;
  std::atomic<bool> dataLoadOk_{false};
  std::atomic<bool> loadFinished_{false};
  int headerIconColumn_ = -1;
  int64_t savedFolder_ = 0;  // set by ShowLoadedData for LoadData's calling thread
};

// The data-load worker: LoadData on a thread of its own. The loading window polls
// LoadFinished() (every 100 ms) and destroys the worker only after it answered true, because
// the load hands its last step to the user-interface thread and waits for it.
class TGetDataThread {
 public:
  explicit TGetDataThread(AccountBrowser& browser) : thread_([&browser] { browser.LoadData(); }) {}
  ~TGetDataThread() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

// The refresh worker (toolbar Refresh, after deletes, pastes and a stopped upload). The main
// window keeps it until its commands are enabled again, then destroys it.
class TRefreshFolderThread {
 public:
  explicit TRefreshFolderThread(AccountBrowser& browser)
      : thread_([&browser] { browser.RefreshCurrentFolder(); }) {}
  ~TRefreshFolderThread() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

// Runs a function on a thread of its own and waits for it: the "create, wait, free" pattern of
// the short workers.
void RunWorkerAndWait(const std::function<void()>& fn);

}  // namespace zd
