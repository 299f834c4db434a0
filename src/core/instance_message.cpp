/*
 * Frames single-instance messages as a 4-byte little-endian length, a kind byte and text, and
 * parses them back from a byte stream that may arrive in pieces.
 */
#include "core/instance_message.h"

#include <unistd.h>

#include <stdexcept>

#include "core/bytes.h"

namespace zd {

std::string EncodeInstanceMessage(const InstanceMessage& m) {
  std::string out(4, '\0');
  bytes::PutLE<uint32_t>(reinterpret_cast<unsigned char*>(out.data()),
                         static_cast<uint32_t>(m.text.size() + 1));
  out += static_cast<char>(m.kind);
  out += m.text;
  return out;
}

std::optional<InstanceMessage> InstanceMessageReader::next() {
  if (buffer_.size() < 4) return std::nullopt;
  uint32_t len = bytes::GetLE<uint32_t>(reinterpret_cast<const unsigned char*>(buffer_.data()));
  // A bad length throws as soon as its 4 bytes are in, before any payload is waited for.
  if (len == 0 || len > kMaxInstanceMessage) throw std::runtime_error("Bad message length");
  if (buffer_.size() < 4 + static_cast<size_t>(len)) return std::nullopt;
  char kind = buffer_[4];
  if (kind != 'R' && kind != 'P') throw std::runtime_error("Unknown message kind");
  InstanceMessage m{static_cast<InstanceMessageKind>(kind), buffer_.substr(5, len - 1)};
  buffer_.erase(0, 4 + static_cast<size_t>(len));
  return m;
}

std::string InstanceSocketName() { return "drennix-zoroduzo-" + std::to_string(::getuid()); }

}  // namespace zd
