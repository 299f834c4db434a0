// "errors.log": its records, their dates (start-up decides from the first one whether the log
// is from an earlier day) and the texts the log viewer shows.
#include <cstddef>
#include <cstdint>

#include "core/day_time.h"
#include "core/event_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (size_t off = 0; off + zd::kLogRecordSize <= size; off += zd::kLogRecordSize) {
    zd::TLogRecord r = zd::DecodeLogRecord(data + off);
    if (r.LogText.size() > 255) __builtin_trap();
    zd::DayOfDayTime(r.LogDate);
    zd::FromDayTime(r.LogDate);
  }
  return 0;
}
