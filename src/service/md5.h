#pragma once
// MD5 digests (RFC 1321) and the "md5:" form of a password. Every function is callable from
// any thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

namespace zd {

using Md5Digest = std::array<uint8_t, 16>;

// The fixed salt put in front of every password before hashing.
inline constexpr std::string_view kPasswordSalt = "3c9a51e07b2d46f8a1e5c08d94b7f263";

Md5Digest Md5OfBuffer(const void* data, size_t length);
// The digest of the bytes of `text` (its length in bytes, no terminator).
Md5Digest Md5OfText(std::string_view text);

// The digest of the whole content of a seekable stream. Hashes the bytes from the start up to
// the size the stream had when called, and leaves the stream at the position it had, also when
// reading fails. Throws std::runtime_error on a read failure or an unseekable stream.
Md5Digest Md5OfStream(std::istream& stream);

// The digest of a file's content (up to the size it had when opened). Throws
// std::runtime_error naming the file when it cannot be opened or read.
Md5Digest Md5OfFile(const std::string& fileName);

// 32 characters, upper-case hexadecimal, high nibble first.
std::string Md5ToHex(const Md5Digest& digest);

// The "md5:" form of a password: `text` itself when it starts with "md5:" (exact bytes, lower
// case), otherwise "md5:" + Md5ToHex(MD5(salt + text)). `text` is UTF-8, the system's code page.
std::string passwordToMD5(std::string_view text);

}  // namespace zd
