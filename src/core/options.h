#pragma once
// The user options record, stored whole as the 1324-byte file "default.dat".
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "event_log.h"

namespace zd {

inline constexpr size_t kUserOptionsSize = 1324;

struct TUserOptions {
  bool RememberMe = false;
  std::string SavedLogin;     // string[255]
  std::string SavedPassword;  // string[255], the "md5:" form
  int32_t SegmentSize = 0;
  int32_t MaxThreads = 0;
  bool LimitUploadSpeed = false;
  int32_t UploadSpeedLimit = 0;  // KB/s per thread
  bool UseProxy = false;
  bool UseIESettings = false;
  std::string ProxyServer;
  int32_t ProxyPort = 0;
  std::string ProxyUser;
  std::string ProxyPassword;
  bool Authenticate = false;
  int32_t RetriesNumber = 0;
  int32_t RetryDelay = 0;  // seconds
  bool AlwaysRetry = false;
  // Padding bytes as read from a file, written back unchanged.
  std::array<unsigned char, 14> Padding{};
};

// The record with the five numbers set to their defaults and everything else zero.
TUserOptions DefaultUserOptions();

std::array<unsigned char, kUserOptionsSize> EncodeUserOptions(const TUserOptions& o);
TUserOptions DecodeUserOptions(const unsigned char* p);

// Source of the system proxy list string ("host:port", "http=h:p;https=...", ...).
// Returns nullopt when no proxy is configured. May throw; the caller logs it.
using ProxyListSource = std::function<std::optional<std::string>()>;

// The desktop's proxy setting on Linux: http_proxy, else HTTP_PROXY. A URL such as
// "http://user:pw@host:3128/" becomes the list string "host:3128" (scheme, credentials and
// path dropped); a value without a port stays without one. Empty or unset: nullopt.
std::optional<std::string> ProxyListFromEnvironment();

// Reads `optionsFile` into `o` (defaults when missing, empty, short or unreadable).
void GetUserOptions(TUserOptions& o, const std::string& optionsFile, EventLog& log,
                    const ProxyListSource& proxySource = ProxyListFromEnvironment);

// Writes `o` crash-safely, creating `dataFolder` when missing. Failures are logged.
void SaveUserOptions(const TUserOptions& o, const std::string& dataFolder,
                     const std::string& optionsFile, EventLog& log);

// Overwrites ProxyServer and ProxyPort from the system proxy list.
void SetIEProxy(TUserOptions& o, EventLog& log,
                const ProxyListSource& proxySource = ProxyListFromEnvironment);

}  // namespace zd
