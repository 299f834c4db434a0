#pragma once
// The text of double-quoted paths that another process sends to the running program:
// every path stands between two double quotes; text outside quotes is ignored.
// Pure function; any thread.
#include <string>
#include <string_view>
#include <vector>

namespace zd {

// Paths in order of appearance. The text ends at its first NUL byte. An unmatched opening
// quote ends the text and yields nothing; empty quotes ("") yield nothing either, as an
// empty path names no file.
std::vector<std::string> ParseQuotedPaths(std::string_view text);

}  // namespace zd
