#pragma once
// Date-times as stored in the program's files: an IEEE-754 double counting days since
// 1899-12-30 00:00 local time, the fraction being the time of day.
#include <chrono>

namespace zd {

double ToDayTime(std::chrono::system_clock::time_point t);  // local time
// Local time; a value outside years 1 to 9999 (or NaN, infinite) gives the Unix epoch.
std::chrono::system_clock::time_point FromDayTime(double d);
// The calendar day (integral part) of a local date-time as stored; a value that is no finite
// day count in range gives LLONG_MIN, a day earlier than any real one.
long long DayOfDayTime(double d);

}  // namespace zd
