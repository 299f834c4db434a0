/*
 * Pairs quotes left to right; for example `"a b" x "" "c` yields only "a b", since the empty pair
 * and the unmatched quote give nothing.
 */
#include "quoted_paths.h"

namespace zd {

std::vector<std::string> ParseQuotedPaths(std::string_view text) {
  std::vector<std::string> paths;
  if (auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  for (;;) {
    size_t open = text.find('"');
    if (open == std::string_view::npos) break;
    text.remove_prefix(open + 1);
    size_t close = text.find('"');
    if (close == std::string_view::npos) break;  // unmatched quote: an empty path, ignored
    if (close > 0) paths.emplace_back(text.substr(0, close));
    text.remove_prefix(close + 1);
  }
  return paths;
}

}  // namespace zd
