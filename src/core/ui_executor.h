#pragma once
// A UiThread for programs without a window: one executor thread runs the handed-over steps
// one at a time, in order.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "ports.h"

namespace zd {

class ExecutorUiThread final : public UiThread {
 public:
  ExecutorUiThread();
  ~ExecutorUiThread() override;
  void runSync(std::function<void()> fn) override;
  void post(std::function<void()> fn) override;
  bool isUiThread() const override;

 private:
  void loop();
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace zd
