/*
 * A lock that one thread may take again, recorded as an owner thread id and a depth. releaseAll()
 * drops every level at once and reacquire() restores them. EngineUiThread runs calls under the
 * lock, and EngineDialogs releases it while a box is shown.
 */
#include "ui/upload/engine_lock.h"

namespace zd::ui {

void EngineLock::lock() {
  const auto me = std::this_thread::get_id();
  // Only the owner sees its own id here, so a repeated lock only raises the depth.
  if (owner_.load() == me) {
    ++depth_;
    return;
  }
  mutex_.lock();
  owner_.store(me);
  depth_ = 1;
}

void EngineLock::unlock() {
  // The mutex opens only when the outermost lock is undone.
  if (--depth_ > 0) return;
  owner_.store(std::thread::id());
  mutex_.unlock();
}

int EngineLock::releaseAll() {
  if (!heldHere()) return 0;
  const int depth = depth_;
  depth_ = 0;
  owner_.store(std::thread::id());
  mutex_.unlock();
  return depth;
}

void EngineLock::reacquire(int depth) {
  if (depth <= 0) return;
  mutex_.lock();
  owner_.store(std::this_thread::get_id());
  depth_ = depth;
}

void EngineUiThread::runSync(std::function<void()> fn) {
  EngineGuard guard(lock_);
  fn();
}

void EngineUiThread::post(std::function<void()> fn) {
  gui_.post([this, fn = std::move(fn)] {
    EngineGuard guard(lock_);
    fn();
  });
}

DialogResult EngineDialogs::show(const std::string& caption, const std::string& text,
                                 DialogIcon icon, DialogButtons buttons) {
  // The destructor reacquires the saved depth also when show() throws.
  struct Released {
    EngineLock& lock;
    int depth;
    ~Released() { lock.reacquire(depth); }
  } released{lock_, lock_.releaseAll()};
  // The lock stays released while the box is open, so threads that need it are not held up by the
  // dialog.
  return inner_.show(caption, text, icon, buttons);
}

}  // namespace zd::ui
