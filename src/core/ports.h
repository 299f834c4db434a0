#pragma once
// Narrow interfaces through which the engine reaches the platform and the screen.
// src/ui implements them with Qt; tests use the recording fakes of tests/support.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace zd {

enum class DialogIcon { Information, Question, Warning, Error };
enum class DialogButtons { Ok, OkCancel, YesNo };
enum class DialogResult { Ok, Cancel, Yes, No };

// Message boxes. show() may be called from any thread; it blocks until the user answers.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual DialogResult show(const std::string& caption, const std::string& text, DialogIcon icon,
                            DialogButtons buttons) = 0;
  // Closes every open box with this caption, as if answered with its default button.
  virtual void closeByCaption(const std::string& caption) = 0;
};

// Opens a web address or a file with the desktop's default handler. Returns false on failure.
class Shell {
 public:
  virtual ~Shell() = default;
  virtual bool open(const std::string& target) = 0;
};

// The user-interface thread. runSync() runs fn there and waits (a direct call when already
// there); post() queues fn and returns. Steps handed over run one at a time, in order.
class UiThread {
 public:
  virtual ~UiThread() = default;
  virtual void runSync(std::function<void()> fn) = 0;
  virtual void post(std::function<void()> fn) = 0;
  virtual bool isUiThread() const = 0;
};

// A cancellation flag that also wakes sleepers. Any thread may cancel; cancel is sticky.
class CancelToken {
 public:
  void cancel() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      cancelled_.store(true, std::memory_order_release);
    }
    cv_.notify_all();
  }
  bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }
  // Waits up to `ms`; returns false when cancelled (before or during the wait).
  bool waitFor(std::chrono::milliseconds ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return !cv_.wait_for(lock, ms, [this] { return cancelled(); });
  }

 private:
  std::atomic<bool> cancelled_{false};
  std::mutex mutex_;
  std::condition_variable cv_;
};

// Time source. Every wait of the program goes through sleep() so that tests run the
// retry and polling rules without real waiting.
class Clock {
 public:
  virtual ~Clock() = default;
  // Wall-clock time (log dates, boundaries, file dates).
  virtual std::chrono::system_clock::time_point now() = 0;
  // Monotonic milliseconds for rates and time-outs.
  virtual int64_t monotonicMs() = 0;
  // Sleeps `ms`; returns false at once when `token` is (or becomes) cancelled.
  virtual bool sleep(std::chrono::milliseconds ms, CancelToken* token = nullptr) = 0;
};

// The real clock.
class SystemClock final : public Clock {
 public:
  std::chrono::system_clock::time_point now() override { return std::chrono::system_clock::now(); }
  int64_t monotonicMs() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  bool sleep(std::chrono::milliseconds ms, CancelToken* token = nullptr) override {
    if (token) return token->waitFor(ms);
    std::this_thread::sleep_for(ms);
    return true;
  }
};

}  // namespace zd
