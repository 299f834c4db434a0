// Names from the service shown on a terminal: what is escaped and what stays.
#include <gtest/gtest.h>

#include "browser/visible_name.h"

namespace zd {
namespace {

TEST(VisibleName, Table) {
  struct Case {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"plain", "report 2024.pdf", "report 2024.pdf"},
      {"other scripts stay", "\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x93\x81",
       "\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x93\x81"},
      {"right-to-left override", "\xE2\x80\xAEgnp.exe", "\\u202Egnp.exe"},
      {"isolates and marks", "a\xE2\x81\xA6" "b\xE2\x80\x8F" "c\xD8\x9C", "a\\u2066b\\u200Fc\\u061C"},
      {"terminal escape", "x\x1B[31mred", "x\\x1B[31mred"},
      {"line break and tab", "a\nb\tc", "a\\x0Ab\\x09c"},
      {"C1 control", "a\xC2\x9B" "31m", "a\\u009B31m"},
      {"DEL", "a\x7F", "a\\x7F"},
      {"line separator", "a\xE2\x80\xA8" "b", "a\\u2028b"},
      {"not UTF-8", "a\xFF\xC3", "a\\xFF\\xC3"},
      {"overlong form", "\xC0\xAF", "\\xC0\\xAF"},
      {"backslash", "a\\x41", "a\\\\x41"},
  };
  // A backslash in the name is doubled, so it cannot be read as the start of an escape in the
  // output.
  for (const auto& c : cases) EXPECT_EQ(VisibleName(c.in), c.out) << c.name;
}

}  // namespace
}  // namespace zd
