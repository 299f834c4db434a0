#include "core/ui_executor.h"

#include <future>

namespace zd {

ExecutorUiThread::ExecutorUiThread() : thread_([this] { loop(); }) {}

ExecutorUiThread::~ExecutorUiThread() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void ExecutorUiThread::loop() {
  for (;;) {
    std::function<void()> fn;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      cv_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping and drained
      fn = std::move(queue_.front());
      queue_.pop_front();
    }
    fn();
  }
}

void ExecutorUiThread::post(std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(fn));
  }
  cv_.notify_one();
}

void ExecutorUiThread::runSync(std::function<void()> fn) {
  if (isUiThread()) {
    fn();
    return;
  }
  std::packaged_task<void()> task(std::move(fn));
  auto done = task.get_future();
  post([&task] { task(); });
  done.get();  // rethrows what fn threw
}

bool ExecutorUiThread::isUiThread() const { return std::this_thread::get_id() == thread_.get_id(); }

}  // namespace zd
