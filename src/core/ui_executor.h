#pragma once
// A UiThread for programs without a window: one executor thread runs the handed-over steps
// one at a time, in order.
#include <functional>
#include <thread>

#include "job_queue.h"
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
  JobQueue queue_;
  std::thread thread_;
};

}  // namespace zd
