#pragma once
// The one object above the account browser and the upload engine: it owns the account data,
// the limits, the account browser and the navigation, and runs their service calls on worker
// threads. Features register their hooks here (the upload feature: the saved upload folder,
// the resume check, the unfinished-upload state) instead of the engines calling each other.
//
// Threads: created, used and destroyed on the GUI thread. Work handed to runWorker() runs on
// a thread of its own and reaches the GUI thread only through workerUi() / workerDialogs(),
// which stop working at shutdown(): from then on a worker's next step toward the window
// throws OperationCancelled, its waits between attempts end at once, and nothing it does
// afterwards touches a window. Workers still running at shutdown are detached; the engine
// objects they use stay alive until the last of them ends (shared ownership).
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>

#include "browser/account_browser.h"
#include "browser/account_data.h"
#include "browser/account_state.h"
#include "browser/navigation.h"
#include "ui/app_context.h"

namespace zd::ui {

class Coordinator : public QObject {
  Q_OBJECT
 public:
  // `view` is the main window's side of the account browser; it must outlive shutdown().
  Coordinator(AppContext& ctx, BrowserView& view, QObject* parent = nullptr);
  ~Coordinator() override;

  AccountData& account();
  AccountLimits& limits();
  AccountBrowser& browser();
  Navigation& navigation() { return navigation_; }

  // Hooks of the upload feature; each may stay empty.
  std::function<int64_t()> savedUploadFolder;  // TargetFolderId of the first saved entry, or 0
  std::function<void()> checkForResume;        // end of the data load
  std::function<void()> afterLoad;             // end of the data load: repaint, total-size colour
  std::function<bool()> uploadUnfinished;      // an upload process waits to be resumed
  std::function<void()> cancelResume;          // gives that process up

  bool isUploadUnfinished() const { return uploadUnfinished && uploadUnfinished(); }

  // Ports for code that runs on workers: they refuse to reach the window after shutdown().
  UiThread& workerUi();
  Dialogs& workerDialogs();
  Clock& workerClock();
  CancelToken& stopToken();

  // Runs `work` on a worker thread. `done` runs on the GUI thread after it, with the error
  // text of an exception that escaped `work` ("" when none); never after shutdown().
  void runWorker(std::function<void()> work, std::function<void(QString error)> done = {});
  int runningWorkers() const;

  // Stops everything: cancels waits, closes the ports, detaches workers still running.
  // Idempotent; the destructor calls it.
  void shutdown();
  bool isShutDown() const;

  // Waits until every worker detached by any coordinator has ended, at most `ms` milliseconds,
  // handling the GUI thread's events meanwhile (a worker may wait for one). True when none is
  // left. For the end of main().
  static bool WaitForDetachedWorkers(int ms);

 private:
  struct Engine;
  struct Worker;
  void reap();

  AppContext& ctx_;
  std::shared_ptr<Engine> engine_;
  Navigation navigation_;
  std::vector<std::unique_ptr<Worker>> workers_;
};

}  // namespace zd::ui
