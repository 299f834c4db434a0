/*
 * Turns byte counts into the texts of the file list, the space bar and the size-limit caption.
 * Every rounding goes through RoundHalfEven, and the decimal separator is substituted after
 * formatting.
 */
#include "browser/size_text.h"

#include <cmath>
#include <cstdio>

namespace zd {

double RoundHalfEven(double v) {
  double r = std::round(v);  // halves away from zero
  // Only exact halves are changed. Examples: 2.5 rounds to 3 and becomes 2*round(1.25)=2; 3.5
  // becomes 2*round(1.75)=4; -2.5 becomes -2.
  if (std::fabs(v - std::trunc(v)) == 0.5) r = 2.0 * std::round(v / 2.0);
  return r;
}

std::string SizeWithComma(int64_t bytes) {
  const double kb = RoundHalfEven(static_cast<double>(bytes) / 1024.0);
  const bool negative = kb < 0;
  // The sign is taken off before grouping so that no comma lands next to the "-". A value that
  // rounds to -0 counts as not negative.
  std::string digits = std::to_string(static_cast<long long>(std::fabs(kb)));
  std::string out;
  out.reserve(digits.size() + digits.size() / 3 + 4);
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before each digit whose remaining count is a multiple of three. For "1205633"
    // that is before index 1 and index 4.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return (negative ? "-" : "") + out + " KB";
}

std::string MegabytesText(int64_t bytes, char decimalSeparator) {
  const double mb = static_cast<double>(bytes) / 1024.0 / 1024.0;
  // Rounds to tenths. Example: 1.25 MB gives 12.5, then 12, then about 1.2, and "%.15g" prints
  // "1.2".
  const double tenths = RoundHalfEven(mb / 0.1) * 0.1;
  char buf[64];
  // A -0 result is printed as "0", not "-0".
  std::snprintf(buf, sizeof buf, "%.15g", tenths == 0 ? 0.0 : tenths);
  std::string s(buf);
  for (char& c : s)
    if (c == '.') c = decimalSeparator;
  return s + " MB";
}

SpaceBarState ComputeSpaceBar(int64_t spaceLimit, int64_t freeSpace, char decimalSeparator) {
  SpaceBarState st;
  // A zero limit would divide by zero. Only the text is set, and position stays 0 with colorSet
  // false.
  if (spaceLimit == 0) {
    st.freeText = "0 MB";
    return st;
  }
  // The product is formed in long double: in 64 bits a free space above 92 PB would overflow.
  const long double product = static_cast<long double>(freeSpace) * 100.0L;
  const double used =
      RoundHalfEven(100.0 - static_cast<double>(product / static_cast<long double>(spaceLimit)));
  st.position = used < 0 ? 0 : used > 100 ? 100 : static_cast<int>(used);
  st.color = st.position < 60 ? kSpaceBarBlue : st.position < 90 ? kSpaceBarYellow : kSpaceBarRed;
  st.colorSet = true;
  st.freeText = MegabytesText(freeSpace, decimalSeparator);
  return st;
}

std::string SizeLimitCaption(int64_t maxFileSize) {
  const double mb = RoundHalfEven(static_cast<double>(maxFileSize) / 1048576.0);
  return "Please note: Size limit " + std::to_string(static_cast<long long>(mb)) + " MB per file";
}

}  // namespace zd
