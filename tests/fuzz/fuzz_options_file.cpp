// "default.dat": the options record as read from the data folder, then written back.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < zd::kUserOptionsSize) return 0;  // a shorter file is not read (defaults)
  const auto image = zd::EncodeUserOptions(zd::DecodeUserOptions(data));
  // What was read survives being written and read again.
  if (zd::EncodeUserOptions(zd::DecodeUserOptions(image.data())) != image) __builtin_trap();
  return 0;
}
