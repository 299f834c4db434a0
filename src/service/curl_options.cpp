#include "service/curl_options.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>

#include "core/transfer_deadline.h"

namespace zd {
namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The system's proxy configuration: http_proxy, else HTTP_PROXY (libcurl alone reads only the
// lower-case name), and the hosts that bypass it (no_proxy / NO_PROXY) plus the loopback
// addresses, which no proxy can reach on our behalf. Without either name libcurl's own
// reading of the environment stays in effect.
void SetSystemProxy(CURL* c) {
  std::string proxy = Env("http_proxy");
  if (proxy.empty()) proxy = Env("HTTP_PROXY");
  if (proxy.empty()) return;
  std::string noProxy = Env("no_proxy");
  if (noProxy.empty()) noProxy = Env("NO_PROXY");
  if (noProxy != "*")
    noProxy += std::string(noProxy.empty() ? "" : ",") + "localhost,127.0.0.1,::1";
  // libcurl copies string options, so the locals may go.
  curl_easy_setopt(c, CURLOPT_PROXY, proxy.c_str());
  curl_easy_setopt(c, CURLOPT_NOPROXY, noProxy.c_str());
}

}  // namespace

void SetTransferOptions(CURL* c, const CurlTransferOptions& o) {
  // Never file:, ftp:, gopher:, ...: an address from the service must not make the client talk
  // to another kind of server or read a local file.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(o.connectTimeoutMs));
  // libcurl has no separate send and receive time-outs: a transfer that moves no byte for the
  // stall time ends with a time-out failure.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME,
                   static_cast<long>(std::max<int64_t>(1, (o.stallTimeoutMs + 999) / 1000)));
  // And an end to the whole transfer, so a peer that moves a byte now and then cannot hold it
  // forever.
  if (o.knownBytes >= 0)
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(TransferDeadlineMs(o.connectTimeoutMs, o.stallTimeoutMs,
                                                          o.knownBytes, o.speedLimitBps)));
  curl_easy_setopt(c, CURLOPT_TCP_KEEPALIVE, 1L);
  if (o.speedLimitBps > 0)
    curl_easy_setopt(c, CURLOPT_MAX_SEND_SPEED_LARGE, static_cast<curl_off_t>(o.speedLimitBps));
  if (o.proxy.empty()) return SetSystemProxy(c);
  curl_easy_setopt(c, CURLOPT_PROXY, o.proxy.c_str());
  curl_easy_setopt(c, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
  if (o.proxyAuthenticate) {
    curl_easy_setopt(c, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, o.proxyUser.c_str());
    curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, o.proxyPassword.c_str());
  }
}

}  // namespace zd
