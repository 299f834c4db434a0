#pragma once
// The one place where the proxy, time-out and speed settings of a transfer become libcurl
// options, for both transports: the service calls (soap_transport) and the segment posts
// (upload/segment_post). Either transport sets only what is its own besides (address, body,
// headers, callbacks).
#include <cstdint>
#include <string>

typedef void CURL;

namespace zd {

struct CurlTransferOptions {
  // "host:port" of the HTTP proxy from the options; empty: the system's proxy configuration
  // (http_proxy, else HTTP_PROXY; no_proxy / NO_PROXY and the loopback addresses bypass it).
  std::string proxy;
  bool proxyAuthenticate = false;  // basic proxy authentication with the two below
  std::string proxyUser, proxyPassword;
  int64_t connectTimeoutMs = 60000;
  // A transfer that moves no byte for this long ends with a time-out failure.
  int64_t stallTimeoutMs = 60000;
  // Sending limit in bytes per second; 0: none.
  int64_t speedLimitBps = 0;
  // Bytes of the whole exchange when they are known before it starts: the overall deadline of
  // core/transfer_deadline.h is then set here. -1: the answer's length is not known in advance,
  // and the transport checks the same deadline itself as bytes arrive.
  int64_t knownBytes = -1;
};

// Sets on `curl`: only http and https (also for redirects), no signals, the connect time-out,
// the stall time-out as a low-speed limit of 1 byte/s, the overall deadline (when the bytes
// are known), TCP keep-alive, the sending limit, and the proxy with its authentication.
void SetTransferOptions(CURL* curl, const CurlTransferOptions& o);

}  // namespace zd
