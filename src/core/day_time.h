#pragma once
// Date-times as stored in the program's files: an IEEE-754 double counting days since
// 1899-12-30 00:00 local time, the fraction being the time of day.
#include <chrono>

namespace zd {

double ToDayTime(std::chrono::system_clock::time_point t);  // local time
std::chrono::system_clock::time_point FromDayTime(double d);  // local time
// The calendar day (integral part) of a local date-time as stored.
long long DayOfDayTime(double d);

}  // namespace zd
