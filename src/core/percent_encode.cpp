/*
 * Percent-encodes every byte outside the RFC 3986 unreserved set and the caller's `alsoKeep`
 * characters, using uppercase hex; e.g. "a b" becomes "a%20b".
 */
#include "core/percent_encode.h"

namespace zd {

std::string PercentEncode(const std::string& text, std::string_view alsoKeep) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~' ||
                      (c != 0 && alsoKeep.find(static_cast<char>(c)) != std::string_view::npos);
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace zd
