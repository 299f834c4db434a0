#include "core/log_view.h"

#include <cmath>
#include <ctime>

namespace zd {

namespace {

std::string Strftime(const char* pattern, const std::tm& tm) {
  char buf[128];
  const size_t n = std::strftime(buf, sizeof buf, pattern, &tm);
  return std::string(buf, n);
}

// The stored value is already local time: split it into a calendar date and a time of day
// without a round trip through the time zone (which would shift records across a DST change).
std::tm BrokenDown(double d, bool* midnight) {
  const double day = std::floor(d);
  long long ms = std::llround((d - day) * 86400000.0);
  long long z = static_cast<long long>(day) - 25569 + 719468;  // days since 0000-03-01
  if (ms >= 86400000) {
    ms -= 86400000;
    ++z;
  }
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned dd = doy - (153 * mp + 2) / 5 + 1;
  const unsigned mm = mp < 10 ? mp + 3 : mp - 9;
  const long long y = static_cast<long long>(yoe) + era * 400 + (mm <= 2);
  std::tm tm{};
  tm.tm_year = static_cast<int>(y - 1900);
  tm.tm_mon = static_cast<int>(mm - 1);
  tm.tm_mday = static_cast<int>(dd);
  tm.tm_hour = static_cast<int>(ms / 3600000);
  tm.tm_min = static_cast<int>(ms / 60000 % 60);
  tm.tm_sec = static_cast<int>(ms / 1000 % 60);
  tm.tm_isdst = -1;
  // Day of the week for locales whose date format names it (1970-01-01 was a Thursday).
  const long long unixDay = z - 719468;
  tm.tm_wday = static_cast<int>(((unixDay % 7) + 11) % 7);
  *midnight = ms == 0;
  return tm;
}

}  // namespace

LogDateFormat SystemLogDateFormat() {
  return {[](const std::tm& tm) { return Strftime("%x", tm); },
          [](const std::tm& tm) { return Strftime("%X", tm); }};
}

std::string LogDateText(double logDate, const LogDateFormat& format) {
  if (!std::isfinite(logDate) || std::fabs(logDate) > 3e6) return {};  // not a date
  bool midnight = false;
  const std::tm tm = BrokenDown(logDate, &midnight);
  std::string text = format.date(tm);
  if (!midnight) text += " " + format.time(tm);
  return text;
}

std::vector<LogRow> LogRows(const std::vector<TLogRecord>& records, const LogDateFormat& format) {
  std::vector<LogRow> rows;
  rows.reserve(records.size());
  for (const auto& r : records) rows.push_back({LogDateText(r.LogDate, format), r.LogText});
  return rows;
}

std::vector<LogRow> LoadLogRows(const EventLog& log, const LogDateFormat& format) {
  try {
    return LogRows(log.ReadAll(), format);
  } catch (const std::exception&) {
    return {};  // a missing or unreadable log shows as empty
  }
}

std::string CopyAllText(const std::vector<LogRow>& rows) {
  std::string text;
  for (const auto& r : rows) text += r.date + "      " + r.message + "\n";
  return text;
}

std::string SupportMailLink(const std::string& address, const std::string& login,
                            const std::vector<LogRow>& rows, size_t maxLength) {
  const std::string head = "mailto:" + address +
                           "?subject=" + PercentEncode("Logs of Drennix Rididedo from " + login) +
                           "&Body=";
  std::vector<std::string> lines;  // encoded, newest first
  size_t used = head.size();
  size_t kept = 0;
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    std::string line = PercentEncode(it->date + "     " + it->message + "\r\n");
    // Room for the note about left-out rows, in case one is needed.
    const size_t note = kept + 1 < rows.size() ? 64 : 0;
    if (used + line.size() + note > maxLength) break;
    used += line.size();
    lines.push_back(std::move(line));
    ++kept;
  }
  std::string link = head;
  if (kept < rows.size())
    link +=
        PercentEncode("(" + std::to_string(rows.size() - kept) + " older records left out)\r\n");
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) link += *it;
  return link;
}

}  // namespace zd
