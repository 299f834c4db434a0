#pragma once
// The event log as the log viewer (and `zoroduzo-cli log`) shows it: one row per record with
// its date text, the "Copy all" text, and the "Send to Support" mail link.
#include <functional>
#include <string>
#include <vector>

#include "core/event_log.h"
#include "core/percent_encode.h"

namespace zd {

struct LogRow {
  std::string date;     // the record's date text
  std::string message;  // LogText
};

// Formats a broken-down local date or time with the user's locale ("%x" and "%X" of strftime
// by default: the system's short date and long time formats).
struct LogDateFormat {
  std::function<std::string(const std::tm&)> date;
  std::function<std::string(const std::tm&)> time;
};
LogDateFormat SystemLogDateFormat();

// The date text of a stored date-time: date, a blank and the time; only the date when the time
// is exactly midnight.
std::string LogDateText(double logDate, const LogDateFormat& format = SystemLogDateFormat());

// Rows of every whole record of the log, oldest first. A log that is missing or cannot be read
// gives no rows.
std::vector<LogRow> LoadLogRows(const EventLog& log,
                                const LogDateFormat& format = SystemLogDateFormat());
std::vector<LogRow> LogRows(const std::vector<TLogRecord>& records,
                            const LogDateFormat& format = SystemLogDateFormat());

// "Copy all": date, six blanks, message and a line feed per row (also after the last).
std::string CopyAllText(const std::vector<LogRow>& rows);

// Longest mail link that mail programs take whole; older records are left out beyond it.
inline constexpr size_t kMaxMailLinkLength = 8000;

// The "Send to Support" link: "mailto:" + address + "?subject=" + subject + "&Body=" + body,
// subject "Logs of Drennix Rididedo from " + login, body one line per row (date, five blanks,
// message, CR LF), both percent-encoded. When the whole log does not fit in `maxLength`, the
// body keeps the newest rows that fit after a line saying how many older ones were left out.
std::string SupportMailLink(const std::string& address, const std::string& login,
                            const std::vector<LogRow>& rows, size_t maxLength = kMaxMailLinkLength);

}  // namespace zd
