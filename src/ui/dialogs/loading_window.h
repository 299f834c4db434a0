#pragma once
// The loading window TfLoading: a borderless 415 x 292 window with the busy cursor that covers
// the account's data load. Its first timer tick starts the load on a worker thread; a later
// tick that sees the load finished closes it (accepted). Closing it earlier (close mark, window
// menu, Escape) cancels the load, waits until the worker has let go (the user-interface thread
// keeps serving its handed-over steps meanwhile, and a call in flight is abandoned within about
// a second), then asks the program to end; the window is rejected.
// GUI thread only.
#include <QDialog>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "core/ports.h"
#include "ui/app_context.h"

class QLabel;
class QTimer;

namespace zd::ui {

class PictureButton;
class SvgPicture;

inline constexpr const char* kLoadingStatusText =
    "Please, wait. The Drennix Zoroduzo is connecting to the server and receiving data. It may "
    "take some time...";

// The data load on a thread of its own, with a stop that the load looks at (its pauses, its
// calls in flight, and the steps it hands to the user-interface thread).
class DataLoadWorker {
 public:
  // `load` runs on the new thread; it must return soon after `stop` is cancelled.
  explicit DataLoadWorker(std::function<void(CancelToken& stop)> load);
  ~DataLoadWorker();  // cancels and joins
  DataLoadWorker(const DataLoadWorker&) = delete;
  DataLoadWorker& operator=(const DataLoadWorker&) = delete;
  bool Ended() const { return ended_.load(std::memory_order_acquire); }
  void Cancel() { stop_.cancel(); }

 private:
  CancelToken stop_;
  std::atomic<bool> ended_{false};
  std::thread thread_;
};

struct LoadingWindowEnv {
  // Runs the data load (on the window's worker thread); LoadFinished is its return.
  std::function<void(CancelToken& stop)> load;
  // Or a load that runs elsewhere: `start` (may be empty: already started) and `finished`.
  // An early close then only asks the program to end, whose shutdown stops that load.
  std::function<void()> start;
  std::function<bool()> finished;
  // The main window's status text while the window shows; may be empty.
  std::function<void(const QString&)> setStatusText;
  // Ends the program after an early close; may be empty.
  std::function<void()> endProgram;
  Shell* shell = nullptr;  // web links; default: the program's
};

class TfLoading : public QDialog {
  Q_OBJECT
 public:
  TfLoading(AppContext& ctx, LoadingWindowEnv env, QWidget* parent = nullptr);
  ~TfLoading() override;

  void Timer1Timer();
  bool StartPending() const { return startPending_; }
  bool LoadFinished() const {
    return worker_ ? worker_->Ended() : !startPending_ && env_.finished && env_.finished();
  }
  bool LoadCancelled() const { return cancelled_; }

 signals:
  void moveStarted();

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void reject() override;
  void mousePressEvent(QMouseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void SetColors();
  void Starting();
  void MoveForm();
  void AbandonLoad();
  void OpenWeb();

  AppContext& ctx_;
  LoadingWindowEnv env_;
  std::unique_ptr<DataLoadWorker> worker_;
  QTimer* timer1_ = nullptr;
  bool startPending_ = true;
  bool finishing_ = false;
  bool cancelled_ = false;
  QLabel* lReceivingData_ = nullptr;
};

}  // namespace zd::ui
