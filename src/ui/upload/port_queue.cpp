#include "ui/upload/port_queue.h"

#include <QCoreApplication>
#include <QEvent>
#include <algorithm>

#include "ui/queue_sync.h"
#include "ui/upload/engine_lock.h"

namespace zd::ui {
namespace {
constexpr int kFlushEveryMs = 100;

// Posted by a worker's first change of a burst; the GUI thread then starts the flush timer.
QEvent::Type StartFlushTimer() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}
}  // namespace

UploadPortQueue::UploadPortQueue(EngineLock* lock, QObject* parent)
    : QObject(parent), lock_(lock) {
  timer_.setSingleShot(true);
  timer_.setInterval(kFlushEveryMs);
  connect(&timer_, &QTimer::timeout, this, &UploadPortQueue::flush);
}

UploadPortQueue::Batch& UploadPortQueue::openBatch() {
  if (items_.empty() || !std::holds_alternative<Batch>(items_.back())) items_.emplace_back(Batch{});
  return std::get<Batch>(items_.back());
}

void UploadPortQueue::schedule() {
  if (scheduled_) return;
  scheduled_ = true;
  // One posted event per burst; the flush itself waits for the timer, so the GUI thread
  // applies changes at most every flushIntervalMs().
  auto* start = new QEvent(StartFlushTimer());
  QueueSyncRelease();
  QCoreApplication::postEvent(this, start);
}

bool UploadPortQueue::event(QEvent* e) {
  QueueSyncAcquire();  // before reading the event a worker may have made
  if (e->type() != StartFlushTimer()) return QObject::event(e);
  if (!timer_.isActive()) timer_.start();
  return true;
}

void UploadPortQueue::rowState(int32_t entryIndex, EntryState state) {
  if (onGuiThread()) {
    flush();
    if (apply_.rowState) apply_.rowState(entryIndex, state);
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_) return;
  Batch& b = openBatch();
  auto [at, added] = b.stateAt.try_emplace(entryIndex, b.states.size());
  if (added)
    b.states.emplace_back(entryIndex, state);
  else
    b.states[at->second].second = state;
  schedule();
}

void UploadPortQueue::repaint(int32_t entryIndex) {
  if (onGuiThread()) {
    flush();
    if (apply_.repaint) apply_.repaint(entryIndex);
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_) return;
  Batch& b = openBatch();
  if (std::find(b.repaints.begin(), b.repaints.end(), entryIndex) == b.repaints.end())
    b.repaints.push_back(entryIndex);
  schedule();
}

void UploadPortQueue::progress(const ProgressDisplay& d) {
  if (onGuiThread()) {
    flush();
    if (apply_.progress) apply_.progress(d);
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_) return;
  openBatch().progress = d;
  schedule();
}

void UploadPortQueue::step(std::function<void()> fn) {
  if (onGuiThread()) {
    flush();
    fn();
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_) return;
  items_.emplace_back(std::move(fn));
  schedule();
}

void UploadPortQueue::applyBatch(const Batch& b) {
  if (apply_.rowState)
    for (const auto& [entry, state] : b.states) apply_.rowState(entry, state);
  // The snapshot before the redraws: a redraw that finds no row with the bar any more resets
  // the bar's text, and an older snapshot must not bring it back.
  if (b.progress && apply_.progress) apply_.progress(*b.progress);
  if (apply_.repaint)
    for (int32_t entry : b.repaints) apply_.repaint(entry);
}

void UploadPortQueue::flush() {
  std::vector<Item> items;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (items_.empty()) return;
    items.swap(items_);
    scheduled_ = false;
  }
  timer_.stop();
  // Whole engine steps only: a step queues its changes while it holds the engine lock.
  std::optional<EngineGuard> guard;
  if (lock_) guard.emplace(*lock_);
  {
    // What steps queued while this thread waited for the lock joins this flush.
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& item : items_) items.push_back(std::move(item));
    items_.clear();
    scheduled_ = false;
    if (closed_) return;
  }
  for (const Item& item : items) {
    if (const auto* b = std::get_if<Batch>(&item))
      applyBatch(*b);
    else
      std::get<std::function<void()>>(item)();
  }
  if (apply_.flushed) apply_.flushed();
}

size_t UploadPortQueue::pending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return items_.size();
}

void UploadPortQueue::close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  items_.clear();
}

}  // namespace zd::ui
