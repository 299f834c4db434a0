/*
 * Copies a name into a form that shows every character it holds. ASCII is handled byte by byte; a
 * byte of 0x80 or above is decoded as a UTF-8 sequence by DecodeUtf8, and the decoded code point
 * is checked by ActsInsteadOfShowing. Valid sequences that show as themselves are copied whole,
 * and everything else becomes an escape.
 */
#include "browser/visible_name.h"

#include <cstdint>
#include <cstdio>

namespace zd {
namespace {

bool ActsInsteadOfShowing(uint32_t cp) {
  // C1 controls, the Arabic letter mark, LRM/RLM, the embedding and override controls, the
  // isolates, and the line and paragraph separators.
  return (cp >= 0x80 && cp <= 0x9F) || cp == 0x061C || cp == 0x200E || cp == 0x200F ||
         (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0x2028 ||
         cp == 0x2029;
}

// The code point of the UTF-8 sequence at s[i] and its length; length 0 when it is not one.
size_t DecodeUtf8(std::string_view s, size_t i, uint32_t& cp) {
  const auto c = static_cast<unsigned char>(s[i]);
  size_t len;
  // Lead bytes 0xC0, 0xC1 and anything from 0xF5 up are refused at once.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2, cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3, cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4, cp = c & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the name is not decoded.
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    const auto d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  const uint32_t minimum = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
  // Refuses overlong forms, values past U+10FFFF and surrogates. Example: E0 80 80 decodes to 0,
  // which is below 0x800.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

std::string VisibleName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  char esc[16];
  for (size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c == '\\') {
      // The backslash is doubled, so a name that literally holds "\x41" cannot be mistaken for an
      // escape.
      out += "\\\\";
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(esc, sizeof esc, "\\x%02X", c);
      out += esc;
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else {
      uint32_t cp = 0;
      const size_t len = DecodeUtf8(name, i, cp);
      if (len == 0) {
        // Only the lead byte is escaped. The scan then resumes at the next byte, so stray
        // continuation bytes each become their own \xNN.
        std::snprintf(esc, sizeof esc, "\\x%02X", c);
        out += esc;
        ++i;
      } else if (ActsInsteadOfShowing(cp)) {
        std::snprintf(esc, sizeof esc, "\\u%04X", static_cast<unsigned>(cp));
        out += esc;
        i += len;
      } else {
        out.append(name.substr(i, len));
        i += len;
      }
    }
  }
  return out;
}

}  // namespace zd
