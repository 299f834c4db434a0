#pragma once
// Jobs run one after another by the thread that calls run(): the queue behind a thread that
// does other threads' work (the command line's user-interface thread, an upload slot's
// thread). Thread-safe.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace zd {

class JobQueue {
 public:
  void push(std::function<void()> job) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
  }
  // Makes run() return once the jobs queued so far have run.
  void quit() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
  }
  // Runs the jobs in order until quit() with none left. A job is destroyed before the next
  // wait, so what it held is let go once it has run.
  void run() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool quit_ = false;
};

}  // namespace zd
