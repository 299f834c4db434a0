#pragma once
// The caller convention of every service operation: up to 5 attempts, one log line per failed
// attempt (prefix + " (" + attempt + "): " + message), 10 s between attempts through the Clock
// (none after the fifth), then ServiceError("Cannot execute " + operation + ".").
// A cancelled token ends the wait at once with OperationCancelled.
#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "core/event_log.h"
#include "core/ports.h"
#include "desktop_app.h"
#include "service_proxy.h"
#include "session.h"

namespace zd {

inline constexpr int kServiceAttempts = 5;
inline constexpr std::chrono::milliseconds kServiceRetryDelay{10000};

template <typename F>
auto CallWithRetries(EventLog& log, Clock& clock, const std::string& logPrefix,
                     const std::string& operation, F&& call, CancelToken* token = nullptr)
    -> decltype(call()) {
  for (int attempt = 1;; ++attempt) {
    if (token && token->cancelled()) throw OperationCancelled();
    try {
      return call();
    } catch (const OperationCancelled&) {
      throw;
    } catch (const std::exception& e) {
      log.AddToLog(logPrefix + " (" + std::to_string(attempt) + "): " + e.what());
    }
    if (attempt >= kServiceAttempts) break;
    if (!clock.sleep(kServiceRetryDelay, token)) throw OperationCancelled();
  }
  throw ServiceError("Cannot execute " + operation + ".");
}

// The caller convention bound to one caller: its log and log prefix, its clock and stop token,
// and the signed-in user whose login and password nearly every operation carries. Each attempt
// takes the service proxy of the moment, so a proxy replaced between attempts is used from the
// next attempt on.
class ServiceCaller {
 public:
  ServiceCaller(EventLog& log, Clock& clock, ServiceProxyHolder& proxy,
                const SessionState& session, std::string logPrefix, CancelToken* stop = nullptr)
      : log_(log),
        clock_(clock),
        proxy_(proxy),
        session_(session),
        logPrefix_(std::move(logPrefix)),
        stop_(stop) {}

  // `call(DesktopApp&, login, password)` with up to five attempts; failed attempts are logged
  // as logPrefix + logName + " (" + attempt + "): " + message.
  template <typename F>
  auto call(const std::string& logName, const std::string& operation, F&& f)
      -> decltype(f(std::declval<DesktopApp&>(), std::string(), std::string())) {
    return CallWithRetries(
        log_, clock_, logPrefix_ + logName, operation,
        [&] {
          std::shared_ptr<DesktopApp> app = proxy_.get();
          return f(*app, session_.UserLogin(), session_.UserPassword());
        },
        stop_);
  }

 private:
  EventLog& log_;
  Clock& clock_;
  ServiceProxyHolder& proxy_;
  const SessionState& session_;
  std::string logPrefix_;
  CancelToken* stop_;
};

}  // namespace zd
