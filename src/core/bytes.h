#pragma once
// Little-endian field access for the fixed-size record files. Every record is encoded
// field by field at its offset; never memcpy a C++ struct into a file.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace zd::bytes {

template <typename T>
inline void PutLE(unsigned char* p, T value) {
  using U = std::make_unsigned_t<T>;
  U u = static_cast<U>(value);
  for (size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<unsigned char>(u >> (8 * i));
}

template <typename T>
inline T GetLE(const unsigned char* p) {
  using U = std::make_unsigned_t<T>;
  U u = 0;
  for (size_t i = 0; i < sizeof(T); ++i) u |= static_cast<U>(p[i]) << (8 * i);
  return static_cast<T>(u);
}

inline void PutDouble(unsigned char* p, double d) {
  uint64_t u;
  std::memcpy(&u, &d, 8);
  PutLE<uint64_t>(p, u);
}

inline double GetDouble(const unsigned char* p) {
  uint64_t u = GetLE<uint64_t>(p);
  double d;
  std::memcpy(&d, &u, 8);
  return d;
}

// A length-prefixed single-byte string of `capacity` characters (field size capacity + 1).
// Longer text is cut to `capacity` bytes; bytes beyond the length are zeroed.
inline void PutShortString(unsigned char* p, size_t capacity, std::string_view text) {
  size_t n = std::min(text.size(), capacity);
  p[0] = static_cast<unsigned char>(n);
  std::memcpy(p + 1, text.data(), n);
  std::memset(p + 1 + n, 0, capacity - n);
}

// Reads a length-prefixed string; a length byte beyond the field is clamped to the field.
inline std::string GetShortString(const unsigned char* p, size_t capacity) {
  size_t n = std::min<size_t>(p[0], capacity);
  return std::string(reinterpret_cast<const char*>(p + 1), n);
}

// Cuts UTF-8 text to at most `maxBytes` bytes without splitting a character.
inline std::string CutUtf8(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  size_t n = maxBytes;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return std::string(text.substr(0, n));
}

}  // namespace zd::bytes
