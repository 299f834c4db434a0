#pragma once
// How the upload engine runs its steps in the desktop program without waiting on the GUI
// thread.
//
// The engine hands every change of its shared state to "the user-interface thread" (UiThread)
// so that its steps never overlap. In the window that role is played by one lock, EngineLock:
// a worker's step runs on the worker itself while it holds the lock, and the GUI thread holds
// the same lock whenever it runs engine code (the upload commands, the window's hooks, posted
// steps). Steps are as serialised as before, but a worker no longer queues a call into the GUI
// thread and waits for it to get round to it. What a step shows goes through the upload ports,
// whose window implementations (upload_adapters.h) queue it for the GUI thread without waiting
// (UploadPortQueue).
//
// A step must never wait for the GUI thread while it holds the lock. The one call that does
// wait, a message box asking the user, releases the lock for as long as the box is open
// (EngineDialogs), as the GUI thread's event loop served other steps while a box was open.
#include <atomic>
#include <mutex>
#include <thread>

#include "core/ports.h"

namespace zd::ui {

// A mutex that the thread holding it may take again.
class EngineLock {
 public:
  void lock();
  void unlock();
  bool heldHere() const { return owner_.load() == std::this_thread::get_id(); }
  // Lets go of the lock completely (for a wait) and returns how often it was held, for
  // reacquire(); 0 when this thread did not hold it.
  int releaseAll();
  void reacquire(int depth);

 private:
  std::mutex mutex_;
  std::atomic<std::thread::id> owner_{};
  int depth_ = 0;  // owner only
};

class EngineGuard {
 public:
  explicit EngineGuard(EngineLock& lock) : lock_(lock) { lock_.lock(); }
  ~EngineGuard() { lock_.unlock(); }
  EngineGuard(const EngineGuard&) = delete;
  EngineGuard& operator=(const EngineGuard&) = delete;

 private:
  EngineLock& lock_;
};

// The engine's UiThread in the window: runSync() runs the step on the calling thread under
// the lock; post() queues it for the GUI thread (through `gui`), which runs it under the lock.
class EngineUiThread final : public UiThread {
 public:
  EngineUiThread(UiThread& gui, EngineLock& lock) : gui_(gui), lock_(lock) {}
  void runSync(std::function<void()> fn) override;
  void post(std::function<void()> fn) override;
  bool isUiThread() const override { return lock_.heldHere() || gui_.isUiThread(); }

 private:
  UiThread& gui_;
  EngineLock& lock_;
};

// The engine's Dialogs: a box is shown with the lock let go, and taken again after the answer.
class EngineDialogs final : public Dialogs {
 public:
  EngineDialogs(Dialogs& inner, EngineLock& lock) : inner_(inner), lock_(lock) {}
  DialogResult show(const std::string& caption, const std::string& text, DialogIcon icon,
                    DialogButtons buttons) override;
  void closeByCaption(const std::string& caption) override { inner_.closeByCaption(caption); }

 private:
  Dialogs& inner_;
  EngineLock& lock_;
};

}  // namespace zd::ui
