#pragma once
// The one process-wide service proxy. Threads take a reference with get() for the duration of
// a call; replace() swaps in a new proxy atomically, and a call in flight finishes on the proxy
// it started with.
#include <memory>
#include <mutex>

#include "desktop_app.h"

namespace zd {

class ServiceProxyHolder {
 public:
  ServiceProxyHolder() = default;
  explicit ServiceProxyHolder(std::shared_ptr<DesktopApp> p) : proxy_(std::move(p)) {}
  std::shared_ptr<DesktopApp> get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return proxy_;
  }
  void replace(std::shared_ptr<DesktopApp> p) {
    std::lock_guard<std::mutex> lock(mutex_);
    proxy_.swap(p);
    // The old proxy is released outside the lock, when the last call holding it ends.
  }

 private:
  // A mutex rather than std::atomic<std::shared_ptr>: the swap is rare, the copy is cheap, and
  // race checkers understand it.
  mutable std::mutex mutex_;
  std::shared_ptr<DesktopApp> proxy_;
};

}  // namespace zd
