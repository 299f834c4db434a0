// Frames received on the single-instance socket from another process, in pieces of any size,
// and the quoted paths they carry.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "core/instance_message.h"
#include "upload/quoted_paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t piece = 1 + data[0] % 64;
  zd::InstanceMessageReader reader;
  try {
    for (size_t at = 1; at < size; at += piece) {
      reader.feed(std::string_view(reinterpret_cast<const char*>(data) + at,
                                   std::min(piece, size - at)));
      while (auto m = reader.next()) {
        if (m->kind == zd::InstanceMessageKind::Paths) zd::ParseQuotedPaths(m->text);
      }
    }
  } catch (const std::runtime_error&) {
    // A bad frame drops the connection.
  }
  return 0;
}
