#pragma once
// The caller convention of every service operation: up to 5 attempts, one log line per failed
// attempt (prefix + " (" + attempt + "): " + message), 10 s between attempts through the Clock
// (none after the fifth), then ServiceError("Cannot execute " + operation + ".").
// A cancelled token ends the wait at once with OperationCancelled.
#include <chrono>
#include <string>

#include "core/event_log.h"
#include "core/ports.h"
#include "desktop_app.h"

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

}  // namespace zd
