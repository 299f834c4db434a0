#pragma once
// What the upload engine's workers show, on its way to the GUI thread without anyone waiting.
//
// The upload ports' window implementations (upload_adapters.h) hand everything here. Called on
// the GUI thread, a change applies at once, after whatever was queued before it. Called on any
// other thread, it is queued and the caller goes on: row states are kept as the latest state
// per row, progress as the latest snapshot, and the rows to redraw once each; any other change
// (new rows, the process started or ended, ...) keeps its place in the order. The GUI thread
// applies the queue at most every flushIntervalMs() (about ten times a second), under the
// engine lock so that it never sees half of an engine step, and the model then announces the
// changed cells in one `dataChanged`.
#include <QObject>
#include <QTimer>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <variant>
#include <vector>

#include "upload/entry_state.h"
#include "upload/progress.h"

namespace zd::ui {

class EngineLock;

class UploadPortQueue final : public QObject {
  Q_OBJECT
 public:
  explicit UploadPortQueue(EngineLock* lock = nullptr, QObject* parent = nullptr);

  // The GUI-thread side of the display facts.
  struct Apply {
    std::function<void(int32_t entryIndex, EntryState)> rowState;
    std::function<void(const ProgressDisplay&)> progress;
    std::function<void(int32_t entryIndex)> repaint;
    std::function<void()> flushed;  // after each non-empty flush (the model's dataChanged)
  };
  void setApply(Apply apply) { apply_ = std::move(apply); }

  // The thread that made the queue (the GUI thread).
  bool onGuiThread() const { return std::this_thread::get_id() == gui_; }

  // --- Any thread ---
  void rowState(int32_t entryIndex, EntryState state);
  void repaint(int32_t entryIndex);
  void progress(const ProgressDisplay& d);
  // Any other change toward the widgets.
  void step(std::function<void()> fn);

  // --- GUI thread ---
  // Applies everything queued now.
  void flush();
  void setFlushIntervalMs(int ms) { timer_.setInterval(ms); }
  int flushIntervalMs() const { return timer_.interval(); }
  // Queued changes not yet applied (a batch of display facts counts as one).
  size_t pending() const;
  // From now on nothing is applied and nothing more is queued (the window is going away).
  void close();

 protected:
  bool event(QEvent* e) override;

 private:
  struct Batch {
    std::vector<std::pair<int32_t, EntryState>> states;
    std::unordered_map<int32_t, size_t> stateAt;  // entry index -> position in states
    std::vector<int32_t> repaints;
    std::optional<ProgressDisplay> progress;
  };
  using Item = std::variant<Batch, std::function<void()>>;

  // Under mutex_: the batch at the end of the queue, started when needed.
  Batch& openBatch();
  // Under mutex_: makes sure a flush comes.
  void schedule();
  void applyBatch(const Batch& b);

  EngineLock* lock_;
  std::thread::id gui_ = std::this_thread::get_id();
  Apply apply_;
  mutable std::mutex mutex_;
  std::vector<Item> items_;
  bool scheduled_ = false;
  bool closed_ = false;
  QTimer timer_;
};

}  // namespace zd::ui
