#pragma once
// Texts of sizes shown in the file list, the upload list, the space bar and the size-limit
// caption. Pure functions; any thread.
#include <cstdint>
#include <string>

namespace zd {

// bytes / 1024 rounded to the nearest integer (halves to even), "," between groups of three
// digits, then " KB": 1234567890 -> "1,205,633 KB". The separator is a comma in every locale.
std::string SizeWithComma(int64_t bytes);

// The gauge of the free space and its label.
struct RGB {
  int r = 0, g = 0, b = 0;
  bool operator==(const RGB&) const = default;
};
inline constexpr RGB kSpaceBarBlue{163, 211, 255};    // below 60 % used
inline constexpr RGB kSpaceBarYellow{255, 227, 123};  // 60 % to 89 %
inline constexpr RGB kSpaceBarRed{255, 152, 152};     // 90 % and above

struct SpaceBarState {
  int position = 0;  // 0..100, the used percentage clamped
  RGB color = kSpaceBarBlue;
  bool colorSet = false;  // false when the limit is 0 (the bar keeps its colour)
  std::string freeText;   // "1024 MB"
  bool operator==(const SpaceBarState&) const = default;
};

// FillSpaceBar's numbers. `decimalSeparator` is the user's locale separator.
SpaceBarState ComputeSpaceBar(int64_t spaceLimit, int64_t freeSpace, char decimalSeparator = '.');

// bytes / 1048576 to one decimal, up to 15 significant digits, + " MB".
std::string MegabytesText(int64_t bytes, char decimalSeparator = '.');

// "Please note: Size limit " + MB rounded half to even + " MB per file".
std::string SizeLimitCaption(int64_t maxFileSize);

// Rounds to the nearest integer, halves to the even neighbour.
double RoundHalfEven(double v);

}  // namespace zd
