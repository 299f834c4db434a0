#pragma once
// The event log "errors.log": a flat sequence of 264-byte records, oldest first.
//   offset 0: LogDate, little-endian double (local days since 1899-12-30)
//   offset 8: length byte of LogText (0..255)
//   offset 9: 255 bytes of LogText
// AddToLog is callable from any thread and from several processes of the same user: each
// call appends exactly one whole record under a process-wide mutex and an exclusive file lock.
#include <array>
#include <mutex>
#include <string>
#include <vector>

#include "ports.h"

namespace zd {

inline constexpr size_t kLogRecordSize = 264;
// Largest log that ReadAll reads: 64 MiB, about 254,000 records (a day of the program's
// own logging is a few hundred).
inline constexpr size_t kMaxLogBytes = size_t{64} << 20;

struct TLogRecord {
  double LogDate = 0;
  std::string LogText;  // at most 255 bytes
};

std::array<unsigned char, kLogRecordSize> EncodeLogRecord(const TLogRecord& r);
TLogRecord DecodeLogRecord(const unsigned char* p);

class EventLog {
 public:
  // `logFile` may be empty (nothing is written) and may be set later.
  explicit EventLog(std::string logFile = {}, Clock* clock = nullptr);

  void setLogFile(const std::string& logFile);
  std::string logFile() const;

  // Appends one record with the current local time and the first 255 bytes of `text`.
  // Never throws and never reports; a failure loses the entry.
  void AddToLog(const std::string& text) noexcept;

  // OnlyIfOld false: deletes the log. OnlyIfOld true: deletes it only when its first record
  // is from an earlier calendar day than today. Failures are logged as "ClearLogFile: ...".
  void ClearLogFile(bool OnlyIfOld);

  // Every whole record of the log, oldest first (the log viewer). Throws on read failure and
  // for a file larger than kMaxLogBytes.
  std::vector<TLogRecord> ReadAll() const;

 private:
  mutable std::mutex mutex_;
  std::string logFile_;
  Clock* clock_;
};

}  // namespace zd
