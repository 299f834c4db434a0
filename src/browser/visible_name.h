#pragma once
// Names from the service as a terminal or a plain text view may show them: characters that
// would act instead of being seen are written as escapes, so "exe.png" preceded by U+202E
// (RIGHT-TO-LEFT OVERRIDE) reads as such and cannot pass for "png.exe".
#include <string>
#include <string_view>

namespace zd {

// Escapes C0 controls and DEL as \xNN, C1 controls, bidirectional controls (U+061C,
// U+200E, U+200F, U+202A-U+202E, U+2066-U+2069) and line/paragraph separators (U+2028,
// U+2029) as \uNNNN, bytes that are not UTF-8 as \xNN, and the backslash itself as "\\".
// Everything else, any script included, stays as it is.
std::string VisibleName(std::string_view name);

}  // namespace zd
