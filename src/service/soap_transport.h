#pragma once
// The HTTP exchange of a SOAP call: one POST of the request document to the endpoint, the
// answer's status and content type checked, the answer body returned.
#include <string>

#include "core/options.h"
#include "core/ports.h"

namespace zd {

// Settings of one service proxy. Copied into the proxy when it is made; never changed after.
struct SoapHttpSettings {
  std::string endpoint;  // full address, e.g. "http://host/servlet/services/DesktopApp"
  // "host:port" of the HTTP proxy; empty: the system's proxy configuration (http_proxy).
  std::string proxy;
  bool proxyAuthenticate = false;
  std::string proxyUser, proxyPassword;
  long connectTimeoutMs = 60000;
  long sendTimeoutMs = 60000;     // longest stall while sending
  long receiveTimeoutMs = 60000;  // longest stall while receiving
};

// The proxy part of the settings from the user options: a proxy only when UseProxy is on (and
// a server is named), credentials only when Authenticate is on too.
void ApplyProxyOptions(const TUserOptions& options, SoapHttpSettings& settings);

// Carries one request. Implementations are used by many threads at once.
class SoapTransport {
 public:
  virtual ~SoapTransport() = default;
  // Sends `request` and returns the answer body, or throws ServiceError with the message of the
  // transport, HTTP status or content-type failure. Status 500 is returned like a success.
  virtual std::string exchange(const std::string& request) = 0;
};

// libcurl transport. Cookies, DNS answers and TLS sessions are shared process-wide, so cookies
// set by the service live as long as the process and serve every thread and every proxy. Each
// thread reuses its own easy handle and open connections between its calls, one call at a time.
class CurlSoapTransport final : public SoapTransport {
 public:
  explicit CurlSoapTransport(SoapHttpSettings settings);
  std::string exchange(const std::string& request) override;
  const SoapHttpSettings& settings() const { return settings_; }

 private:
  SoapHttpSettings settings_;
};

// While an object of this class lives, SOAP calls made on its thread end with OperationCancelled
// soon after `token` is cancelled (libcurl looks at least about once a second), also in the
// middle of a call that waits for a slow service. Scopes do not nest.
class ScopedCallCancel {
 public:
  explicit ScopedCallCancel(const CancelToken* token);
  ~ScopedCallCancel();
  ScopedCallCancel(const ScopedCallCancel&) = delete;
  ScopedCallCancel& operator=(const ScopedCallCancel&) = delete;
};

// Largest answer body accepted; anything longer fails as a transport failure.
inline constexpr size_t kMaxSoapAnswerBytes = size_t{512} << 20;

}  // namespace zd
