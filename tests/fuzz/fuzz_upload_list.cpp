// "uploadList.str": the saved upload list as restored at start-up.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "upload/upload_list_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> notes;
  zd::TItemToUploadArray items =
      zd::DecodeUploadList(std::string_view(reinterpret_cast<const char*>(data), size), &notes);
  // Every parent number names an earlier folder entry, and levels follow their parents.
  std::vector<int32_t> folderLevels;
  for (const auto& e : items) {
    if (e.ParentNo < -1 || e.ParentNo >= static_cast<int32_t>(folderLevels.size()))
      __builtin_trap();
    const int32_t level = e.ParentNo == -1 ? -1 : folderLevels[e.ParentNo] + 1;
    if (e.Level != level || e.Path.find('\0') != std::string::npos) __builtin_trap();
    if (!e.IsFile) folderLevels.push_back(e.Level);
  }
  zd::EncodeUploadList(items);
  return 0;
}
