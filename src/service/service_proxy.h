#pragma once
// The one process-wide service proxy. Threads take a reference with get() for the duration of
// a call; replace() swaps in a new proxy atomically, and a call in flight finishes on the proxy
// it started with.
#include <atomic>
#include <memory>

#include "desktop_app.h"

namespace zd {

class ServiceProxyHolder {
 public:
  ServiceProxyHolder() = default;
  explicit ServiceProxyHolder(std::shared_ptr<DesktopApp> p) : proxy_(std::move(p)) {}
  std::shared_ptr<DesktopApp> get() const { return proxy_.load(std::memory_order_acquire); }
  void replace(std::shared_ptr<DesktopApp> p) {
    proxy_.store(std::move(p), std::memory_order_release);
  }

 private:
  std::atomic<std::shared_ptr<DesktopApp>> proxy_;
};

}  // namespace zd
