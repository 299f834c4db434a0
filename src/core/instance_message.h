#pragma once
// Messages between two processes of the program on the per-user single-instance socket.
// A frame is a 4-byte little-endian payload length followed by the payload; the payload is a
// kind byte and UTF-8 text:
//   'R'  bring the running window to the front (text empty)
//   'P'  add paths to the upload list; text = paths, each in double quotes ("a" "b c")
// Frames over kMaxInstanceMessage bytes are refused, so a stray client cannot make the
// running program allocate without bound.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zd {

inline constexpr size_t kMaxInstanceMessage = 16 * 1024 * 1024;

enum class InstanceMessageKind : char { Raise = 'R', Paths = 'P' };

struct InstanceMessage {
  InstanceMessageKind kind = InstanceMessageKind::Raise;
  std::string text;
};

std::string EncodeInstanceMessage(const InstanceMessage& m);

// Accumulates received bytes and yields whole messages.
class InstanceMessageReader {
 public:
  void feed(std::string_view bytes) { buffer_.append(bytes); }
  // The next whole message, nullopt while incomplete. Throws std::runtime_error on a frame
  // that is too large or of an unknown kind; the connection should then be dropped.
  std::optional<InstanceMessage> next();

 private:
  std::string buffer_;
};

// The name of the per-user socket.
std::string InstanceSocketName();

}  // namespace zd
