// The reference service's streaming multipart reader, fed a body in pieces of any size.
#include <cstddef>
#include <cstdint>
#include <string>

#include "multipart.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t piece = 1 + data[0] % 200;
  const std::string contentType =
      data[1] & 1 ? "multipart/form-data; boundary=B0" : "multipart/form-data; boundary=\"x y\"";
  auto boundary = refsvc::MultipartReader::BoundaryOf(contentType);
  if (!boundary) return 0;
  size_t parts = 0, bytes = 0;
  refsvc::MultipartReader reader(
      *boundary, [&](const refsvc::PartHeader&) { return ++parts < 100; },
      [&](const char*, size_t n) {
        bytes += n;
        return true;
      });
  bool ok = true;
  for (size_t at = 2; ok && at < size; at += piece)
    ok = reader.Feed(reinterpret_cast<const char*>(data) + at, std::min(piece, size - at));
  if (ok) reader.Finish();
  if (bytes > size) __builtin_trap();  // content never exceeds what was fed
  return 0;
}
