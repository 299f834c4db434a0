#pragma once
// The account's limits and the current folder, shared by the browser and the upload engine.
// The account-data code owns and extends this; other modules only read these fields.
#include <atomic>
#include <cstdint>

namespace zd {

struct AccountLimits {
  std::atomic<int64_t> SpaceLimit{0};   // bytes
  std::atomic<int64_t> MaxFileSize{0};  // bytes
  std::atomic<int64_t> FreeSpace{0};    // bytes
  std::atomic<int64_t> CurrentFolderId{0};
};

}  // namespace zd
