#pragma once
// RFC 3986 percent-encoding of UTF-8 bytes, for query values and mail links.
#include <string>
#include <string_view>

namespace zd {

// Every byte but letters, digits, "-._~" and the characters of `alsoKeep` becomes "%XX".
std::string PercentEncode(const std::string& text, std::string_view alsoKeep = {});

}  // namespace zd
