#include "core/ui_executor.h"

#include <future>

namespace zd {

ExecutorUiThread::ExecutorUiThread() : thread_([this] { queue_.run(); }) {}

ExecutorUiThread::~ExecutorUiThread() {
  queue_.quit();  // the steps already handed over still run
  thread_.join();
}

void ExecutorUiThread::post(std::function<void()> fn) { queue_.push(std::move(fn)); }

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
