#pragma once
// The overall deadline of one HTTP exchange with the service. The stall time-outs alone let
// a peer that sends a byte now and then hold a call forever; the deadline bounds the whole
// exchange by the time-outs plus the time its bytes take at the slowest average rate still
// accepted (or at the configured speed limit, when that is lower, so a transfer held to the
// limit always fits).
#include <algorithm>
#include <cstdint>

namespace zd {

// Slowest average rate accepted for a whole transfer, bytes per second.
inline constexpr int64_t kSlowestAverageBps = 2048;

// Milliseconds allowed for an exchange that moves `bytes` (request and answer), given its
// connect and stall time-outs and the sending speed limit (0: none).
inline int64_t TransferDeadlineMs(int64_t connectMs, int64_t stallMs, int64_t bytes,
                                  int64_t speedLimitBps = 0) {
  const int64_t rate =
      speedLimitBps > 0 ? std::min(speedLimitBps, kSlowestAverageBps) : kSlowestAverageBps;
  return connectMs + stallMs + std::max<int64_t>(bytes, 0) * 1000 / rate;
}

}  // namespace zd
