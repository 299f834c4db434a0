/*
 * Stores the user options as one fixed 1324-byte record. EncodeUserOptions and DecodeUserOptions
 * map each field to a fixed offset. GetUserOptions reads the file, or falls back to
 * DefaultUserOptions, and SaveUserOptions writes the whole encoded image. After loading, when both
 * UseProxy and UseIESettings are set, SetIEProxy replaces the stored server and port with the
 * system proxy from a ProxyListSource, which by default reads the http_proxy variables. Exceptions
 * from reading, parsing or saving are caught and logged, each prefixed with the function's name.
 */
#include "core/options.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <stdexcept>

#include "core/bytes.h"
#include "core/file_util.h"

namespace zd {

namespace {
// Offsets of the 1324-byte record.
constexpr size_t kRememberMe = 0, kSavedLogin = 1, kSavedPassword = 257, kSegmentSize = 516,
                 kMaxThreads = 520, kLimitUploadSpeed = 524, kUploadSpeedLimit = 528,
                 kUseProxy = 532, kUseIESettings = 533, kProxyServer = 534, kProxyPort = 792,
                 kProxyUser = 796, kProxyPassword = 1052, kAuthenticate = 1308,
                 kRetriesNumber = 1312, kRetryDelay = 1316, kAlwaysRetry = 1320;
// The padding bytes, in the order they are kept in TUserOptions::Padding.
constexpr std::pair<size_t, size_t> kPadding[] = {
    {513, 3}, {525, 3}, {790, 2}, {1309, 3}, {1321, 3}};
}  // namespace

// 102400 bytes is 100 KB, which the form shows as 100. Every other field keeps the zero, false or
// empty initializer of TUserOptions, so the proxy is off.
TUserOptions DefaultUserOptions() {
  TUserOptions o;
  o.SegmentSize = 102400;
  o.MaxThreads = 5;
  o.UploadSpeedLimit = 64;
  o.RetriesNumber = 10;
  o.RetryDelay = 10;
  return o;
}

std::array<unsigned char, kUserOptionsSize> EncodeUserOptions(const TUserOptions& o) {
  using namespace bytes;
  // The array starts zeroed. The fields and the five padding runs together cover all 1324 offsets,
  // e.g. 513..515 lies between the password block (257..512) and SegmentSize at 516.
  std::array<unsigned char, kUserOptionsSize> b{};
  unsigned char* p = b.data();
  p[kRememberMe] = o.RememberMe ? 1 : 0;
  // Each short string owns a 256-byte block, as the offsets show: SavedLogin takes 1..256 and
  // SavedPassword takes 257..512.
  PutShortString(p + kSavedLogin, 255, o.SavedLogin);
  PutShortString(p + kSavedPassword, 255, o.SavedPassword);
  PutLE<int32_t>(p + kSegmentSize, o.SegmentSize);
  PutLE<int32_t>(p + kMaxThreads, o.MaxThreads);
  p[kLimitUploadSpeed] = o.LimitUploadSpeed ? 1 : 0;
  PutLE<int32_t>(p + kUploadSpeedLimit, o.UploadSpeedLimit);
  p[kUseProxy] = o.UseProxy ? 1 : 0;
  p[kUseIESettings] = o.UseIESettings ? 1 : 0;
  PutShortString(p + kProxyServer, 255, o.ProxyServer);
  PutLE<int32_t>(p + kProxyPort, o.ProxyPort);
  PutShortString(p + kProxyUser, 255, o.ProxyUser);
  PutShortString(p + kProxyPassword, 255, o.ProxyPassword);
  p[kAuthenticate] = o.Authenticate ? 1 : 0;
  PutLE<int32_t>(p + kRetriesNumber, o.RetriesNumber);
  PutLE<int32_t>(p + kRetryDelay, o.RetryDelay);
  p[kAlwaysRetry] = o.AlwaysRetry ? 1 : 0;
  // The padding runs use the 14 bytes of Padding in order: 3+3+2+3+3.
  size_t k = 0;
  for (auto [off, len] : kPadding)
    for (size_t i = 0; i < len; ++i) p[off + i] = o.Padding[k++];
  return b;
}

// `p` must point at kUserOptionsSize readable bytes; no length is checked here.
TUserOptions DecodeUserOptions(const unsigned char* p) {
  using namespace bytes;
  TUserOptions o;
  // A Boolean byte other than 0 counts as true, as the record's readers always did.
  o.RememberMe = p[kRememberMe] != 0;
  o.SavedLogin = GetShortString(p + kSavedLogin, 255);
  o.SavedPassword = GetShortString(p + kSavedPassword, 255);
  // Numbers are taken as stored, including negative or out-of-range values; FillOptionsForm clamps
  // them for display.
  o.SegmentSize = GetLE<int32_t>(p + kSegmentSize);
  o.MaxThreads = GetLE<int32_t>(p + kMaxThreads);
  o.LimitUploadSpeed = p[kLimitUploadSpeed] != 0;
  o.UploadSpeedLimit = GetLE<int32_t>(p + kUploadSpeedLimit);
  o.UseProxy = p[kUseProxy] != 0;
  o.UseIESettings = p[kUseIESettings] != 0;
  o.ProxyServer = GetShortString(p + kProxyServer, 255);
  o.ProxyPort = GetLE<int32_t>(p + kProxyPort);
  o.ProxyUser = GetShortString(p + kProxyUser, 255);
  o.ProxyPassword = GetShortString(p + kProxyPassword, 255);
  o.Authenticate = p[kAuthenticate] != 0;
  o.RetriesNumber = GetLE<int32_t>(p + kRetriesNumber);
  o.RetryDelay = GetLE<int32_t>(p + kRetryDelay);
  o.AlwaysRetry = p[kAlwaysRetry] != 0;
  // Padding is read back so that a later save rewrites exactly the bytes that were loaded.
  size_t k = 0;
  for (auto [off, len] : kPadding)
    for (size_t i = 0; i < len; ++i) o.Padding[k++] = p[off + i];
  return o;
}

std::optional<std::string> ProxyListFromEnvironment() {
  const char* v = std::getenv("http_proxy");
  // An empty http_proxy counts as unset, so HTTP_PROXY is tried next.
  if (!v || !*v) v = std::getenv("HTTP_PROXY");
  if (!v || !*v) return std::nullopt;
  std::string s = v;
  if (auto scheme = s.find("://"); scheme != std::string::npos) s.erase(0, scheme + 3);
  // The path is cut before searching for '@', so an '@' inside the path cannot strip the host.
  if (auto slash = s.find('/'); slash != std::string::npos) s.erase(slash);
  if (auto at = s.rfind('@'); at != std::string::npos) s.erase(0, at + 1);
  if (s.empty()) return std::nullopt;
  return s;
}

// Integer conversion with the strictness the proxy setting always had: optional blanks and
// sign, decimal digits or "$"/"0x" hexadecimal, nothing else, within 32 bits.
static int32_t StrToInt(const std::string& text) {
  // Example: " -$1F" is -31; "-2147483648" is accepted as INT_MIN. "12 " throws, because trailing
  // blanks are not digits.
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool neg = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) neg = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  long long value = 0;
  bool any = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    int d = (c >= '0' && c <= '9')   ? c - '0'
            : (c >= 'a' && c <= 'f') ? c - 'a' + 10
            : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                     : 99;
    // 99 marks any character that is not a hex digit. Every such character, and any digit too
    // large for the base, rejects the whole text.
    if (d >= base) {
      any = false;
      break;
    }
    value = value * base + d;
    any = true;
    // Accumulation stops just past INT_MAX+1, so the long long never overflows. INT_MAX+1 itself
    // still passes here so that it can become INT_MIN after negation.
    if (value > static_cast<long long>(INT_MAX) + 1) {
      any = false;
      break;
    }
  }
  if (neg) value = -value;
  // Empty text, a lone sign or a bare "$" or "0x" leave `any` false and throw.
  if (!any || value > INT_MAX || value < INT_MIN)
    throw std::runtime_error("'" + text + "' is not a valid integer value");
  return static_cast<int32_t>(value);
}

// Example: "http=prx:8080;https=other:443" becomes "prx:8080;https=other:443", then "prx:8080"
// after the ';' cut, giving server "prx" and port 8080.
void SetIEProxy(TUserOptions& o, EventLog& log, const ProxyListSource& proxySource) {
  std::optional<std::string> list;
  try {
    if (proxySource) list = proxySource();
  } catch (const std::exception& e) {
    log.AddToLog(std::string("SetIEProxy: ") + e.what());
    list.reset();
  }
  // Server and port are cleared before parsing, so every early return leaves no proxy: an empty
  // server and port 0.
  o.ProxyPort = 0;
  o.ProxyServer.clear();
  if (!list || list->empty()) return;
  std::string text = *list;
  // In a per-protocol list only the http= entry is used; everything after it is parsed as
  // host:port.
  if (auto p = text.find("http="); p != std::string::npos) {
    text.erase(0, p + 5);
  } else if (text.find("https=") != std::string::npos || text.find("ftp=") != std::string::npos ||
             text.find("gopher=") != std::string::npos ||
             text.find("socks=") != std::string::npos) {
    return;  // only other protocols have a proxy
  }
  if (auto semi = text.find(';'); semi != std::string::npos) text.erase(semi);
  auto colon = text.find(':');
  // Without a colon there is no port, e.g. an environment value "host" has none, so no proxy is
  // set.
  if (colon == std::string::npos) return;
  try {
    std::string port = text.substr(colon + 1);
    // StrToInt accepts leading blanks but not trailing ones, so the port text is cut at its first
    // blank.
    if (auto blank = port.find(' '); blank != std::string::npos) port.erase(blank);
    o.ProxyPort = StrToInt(port);
    // The server is set only after the port parses, so a bad port leaves both cleared by the catch
    // below.
    o.ProxyServer = bytes::CutUtf8(text.substr(0, colon), 255);
  } catch (const std::exception& e) {
    log.AddToLog(std::string("SetIEProxy: ") + e.what());
    o.ProxyPort = 0;
    o.ProxyServer.clear();
  }
}

// Missing, short or unreadable files all end in defaults. Bytes beyond 1324 are never read.
void GetUserOptions(TUserOptions& o, const std::string& optionsFile, EventLog& log,
                    const ProxyListSource& proxySource) {
  bool useDefaults = true;
  if (PathExists(optionsFile)) {
    try {
      int fd = ::open(optionsFile.c_str(), O_RDONLY | kOwnFileFlags);
      if (fd < 0) throw std::runtime_error(LastErrorMessage());
      unsigned char buf[kUserOptionsSize];
      size_t got = 0;
      // read() may return fewer bytes than asked, so the loop keeps reading until the record is
      // full or the file ends.
      while (got < kUserOptionsSize) {
        ssize_t r = ::read(fd, buf + got, kUserOptionsSize - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
          // The error text is taken before close(), which could change errno.
          std::string msg = LastErrorMessage();
          ::close(fd);
          throw std::runtime_error(msg);
        }
        // End of file: a shorter file leaves `got` below the record size, and defaults are used.
        if (r == 0) break;
        got += static_cast<size_t>(r);
      }
      ::close(fd);
      if (got == kUserOptionsSize) {
        o = DecodeUserOptions(buf);
        useDefaults = false;
      }
    } catch (const std::exception& e) {
      log.AddToLog(std::string("GetUserOptions: ") + e.what());
      useDefaults = true;
    }
  }
  if (useDefaults) o = DefaultUserOptions();
  // This also runs after a successful load, so the stored server and port are ignored whenever the
  // system setting is chosen.
  if (o.UseProxy && o.UseIESettings) SetIEProxy(o, log, proxySource);
}

// Nothing is thrown to the caller. Folder creation and the write both fail into the same log
// entry, prefixed "SaveUserOptions: ".
void SaveUserOptions(const TUserOptions& o, const std::string& dataFolder,
                     const std::string& optionsFile, EventLog& log) {
  try {
    if (!CreateDataFolder(dataFolder))
      throw std::runtime_error("Cannot create " + dataFolder + ": " + LastErrorMessage());
    auto image = EncodeUserOptions(o);
    WriteFileAtomically(optionsFile,
                        std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));
  } catch (const std::exception& e) {
    log.AddToLog(std::string("SaveUserOptions: ") + e.what());
  }
}

}  // namespace zd
