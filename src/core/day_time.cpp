#include "core/day_time.h"

#include <climits>
#include <cmath>
#include <ctime>

namespace zd {

// Days from 1899-12-30 to 1970-01-01.
static constexpr double kUnixEpochDays = 25569.0;

static long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

double ToDayTime(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  long long rem = ms % 1000;
  if (rem < 0) {
    rem += 1000;
    --secs;
  }
  std::tm lt{};
  localtime_r(&secs, &lt);
  long long days = DaysFromCivil(lt.tm_year + 1900, static_cast<unsigned>(lt.tm_mon + 1),
                                 static_cast<unsigned>(lt.tm_mday));
  double dayFraction =
      (lt.tm_hour * 3600.0 + lt.tm_min * 60.0 + lt.tm_sec + rem / 1000.0) / 86400.0;
  return static_cast<double>(days) + kUnixEpochDays + dayFraction;
}

std::chrono::system_clock::time_point FromDayTime(double d) {
  // Years 0001 to 9999; anything else (NaN, infinite, huge) reads as the Unix epoch.
  if (!std::isfinite(d) || d < -693593.0 || d >= 2958466.0) return {};
  double day = std::floor(d);
  double frac = d - day;
  long long unixDays = static_cast<long long>(day - kUnixEpochDays);
  // Civil date of unixDays, then mktime for local time.
  long long z = unixDays + 719468;
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  unsigned doe = static_cast<unsigned>(z - era * 146097);
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long y = static_cast<long long>(yoe) + era * 400;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153;
  unsigned dd = doy - (153 * mp + 2) / 5 + 1;
  unsigned mm = mp < 10 ? mp + 3 : mp - 9;
  y += mm <= 2;
  std::tm lt{};
  lt.tm_year = static_cast<int>(y - 1900);
  lt.tm_mon = static_cast<int>(mm - 1);
  lt.tm_mday = static_cast<int>(dd);
  lt.tm_isdst = -1;
  long long msOfDay = std::llround(frac * 86400000.0);
  lt.tm_sec = static_cast<int>(msOfDay / 1000);
  std::time_t secs = std::mktime(&lt);
  return std::chrono::system_clock::from_time_t(secs) +
         std::chrono::milliseconds(msOfDay % 1000);
}

long long DayOfDayTime(double d) {
  // A stored date that is no finite day count in range (NaN, infinite, huge) reads as the
  // earliest day: converting it to an integer would be undefined.
  constexpr double kLimit = 1e15;
  if (!std::isfinite(d) || d <= -kLimit || d >= kLimit) return LLONG_MIN;
  return static_cast<long long>(std::floor(d));
}

}  // namespace zd
