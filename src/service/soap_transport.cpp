#include "service/soap_transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "core/transfer_deadline.h"
#include "service/curl_options.h"
#include "service/desktop_app.h"

namespace zd {
namespace {

constexpr const char* kSoapAction = "\"\"";

// The process-wide libcurl state: initialised once, never torn down (worker threads may still
// be inside a transfer when the process ends). The share handle holds the cookies, DNS answers
// and TLS sessions of every call. Open connections are not in it: libcurl cannot share one
// connection cache between threads that transfer at the same time, so each thread keeps its
// own (ThreadHandle below).
class CurlShared {
 public:
  static CurlShared& get() {
    static CurlShared* instance = new CurlShared();
    return *instance;
  }
  CURLSH* share() const { return share_; }

 private:
  CurlShared() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    share_ = curl_share_init();
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &Lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &Unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<CurlShared*>(self)->mutexes_[Index(data)].lock();
  }
  static void Unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<CurlShared*>(self)->mutexes_[Index(data)].unlock();
  }
  static size_t Index(curl_lock_data d) {
    return std::min<size_t>(static_cast<size_t>(d), CURL_LOCK_DATA_LAST);
  }
  CURLSH* share_ = nullptr;
  std::mutex mutexes_[CURL_LOCK_DATA_LAST + 1];
};

// Everything one exchange hands to libcurl; it outlives the transfer.
struct Exchange {
  std::string body;
  std::string statusText;
  long status = 0;
  bool headComplete = false;  // the blank line after the headers of a final answer was read
  bool tooLarge = false;
  int64_t announced = 0;  // Content-Length of the final answer; 0: none
  char errbuf[CURL_ERROR_SIZE] = {};
  // The overall deadline (core/transfer_deadline.h), measured from the start of the call.
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  int64_t connectMs = 0, stallMs = 0, requestBytes = 0;
  int64_t deadlineHitMs = 0;  // elapsed time when the deadline ended the call; 0: not hit
  const CancelToken* cancel = nullptr;  // the calling thread's stop, when it set one
};

// Ends the exchange once it has taken longer than its bytes so far justify.
int OnProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t) {
  auto* ex = static_cast<Exchange*>(user);
  if (ex->cancel && ex->cancel->cancelled()) return 1;  // the caller's stop
  const int64_t elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - ex->started)
                              .count();
  if (elapsed <= TransferDeadlineMs(ex->connectMs, ex->stallMs,
                                    ex->requestBytes + static_cast<int64_t>(dlnow)))
    return 0;
  ex->deadlineHitMs = std::max<int64_t>(elapsed, 1);
  return 1;  // aborts the transfer
}

size_t OnBody(char* data, size_t size, size_t n, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  const size_t len = size * n;
  const size_t need = ex->body.size() + len;
  if (need > kMaxSoapAnswerBytes) {
    ex->tooLarge = true;
    return 0;  // makes libcurl abort the transfer
  }
  if (need > ex->body.capacity()) {
    // Grown here rather than by append, which may double the buffer past the limit: the
    // announced length when there is one, else twice the size, never beyond the limit.
    size_t want = std::max(need, ex->announced > 0 ? static_cast<size_t>(ex->announced)
                                                   : ex->body.capacity() * 2);
    ex->body.reserve(std::min(want, kMaxSoapAnswerBytes));
  }
  ex->body.append(data, len);
  return len;
}

bool EqualsNoCaseAscii(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Keeps the reason phrase of the last status line (a proxy or "100 Continue" may come first).
size_t OnHeader(char* data, size_t size, size_t n, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  const size_t len = size * n;
  std::string_view line(data, len);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  if (line.rfind("HTTP/", 0) == 0) {
    // "HTTP/1.1 404 Not Found": the code after the first space, the text after the second.
    const size_t a = line.find(' ');
    const size_t b = a == std::string_view::npos ? a : line.find(' ', a + 1);
    ex->statusText = b == std::string_view::npos ? std::string() : std::string(line.substr(b + 1));
    ex->status =
        a == std::string_view::npos ? 0 : std::atol(std::string(line.substr(a + 1, 3)).c_str());
    ex->headComplete = false;
    ex->announced = 0;
  } else if (line.empty() && ex->status >= 200) {
    ex->headComplete = true;
  } else if (line.size() > 15 && EqualsNoCaseAscii(line.substr(0, 15), "content-length:")) {
    ex->announced = std::atoll(std::string(line.substr(15)).c_str());
    if (ex->announced > static_cast<int64_t>(kMaxSoapAnswerBytes)) {
      ex->tooLarge = true;  // refused before a byte of it is read
      return 0;
    }
  }
  return len;
}

std::string TrimLineBreaks(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// A generic text when the server sent a status line without one (or HTTP/2).
std::string DefaultStatusText(long code) {
  switch (code) {
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 413:
      return "Payload Too Large";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return "HTTP error";
  }
}

bool IsTextMediaType(const std::string& contentType) {
  std::string media = contentType.substr(0, contentType.find(';'));
  media.erase(0, media.find_first_not_of(" \t"));
  media.erase(media.find_last_not_of(" \t") + 1);
  std::transform(media.begin(), media.end(), media.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return media == "text/plain" || media == "text/html";
}

// The easy handle of the calling thread, and with it the thread's open connections, kept
// between the thread's calls. One call at a time uses it; it leaves the handle reset (no
// option points into a finished call), which keeps connections, DNS and the share.
class ThreadHandle {
 public:
  ~ThreadHandle() {
    if (handle_) curl_easy_cleanup(handle_);
  }
  class Lease {
   public:
    explicit Lease(ThreadHandle& t) : owner_(t.busy_ ? nullptr : &t) {
      if (owner_) {
        owner_->busy_ = true;
        if (!owner_->handle_) owner_->handle_ = curl_easy_init();
        handle_ = owner_->handle_;
      } else {
        handle_ = curl_easy_init();  // a nested call: a handle of its own
      }
    }
    ~Lease() {
      if (!handle_) return;
      if (owner_) {
        // Reset forgets, without freeing, the list that CURLOPT_COOKIEFILE "" starts; a null
        // file empties it (the shared cookie jar is left alone).
        curl_easy_setopt(handle_, CURLOPT_COOKIEFILE, static_cast<char*>(nullptr));
        curl_easy_reset(handle_);
        owner_->busy_ = false;
      } else {
        curl_easy_cleanup(handle_);
      }
    }
    CURL* get() const { return handle_; }

   private:
    ThreadHandle* owner_;
    CURL* handle_ = nullptr;
  };

 private:
  CURL* handle_ = nullptr;
  bool busy_ = false;
};

thread_local ThreadHandle tThreadHandle;
thread_local const CancelToken* tCallCancel = nullptr;

struct SlistFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

void ApplyProxyOptions(const TUserOptions& o, SoapHttpSettings& s) {
  s.proxy.clear();
  s.proxyAuthenticate = false;
  s.proxyUser.clear();
  s.proxyPassword.clear();
  if (!o.UseProxy || o.ProxyServer.empty()) return;
  s.proxy = o.ProxyServer + ":" + std::to_string(o.ProxyPort);
  if (o.Authenticate) {
    s.proxyAuthenticate = true;
    s.proxyUser = o.ProxyUser;
    s.proxyPassword = o.ProxyPassword;
  }
}

CurlSoapTransport::CurlSoapTransport(SoapHttpSettings settings) : settings_(std::move(settings)) {
  CurlShared::get();
}

namespace {

void SetOptions(CURL* c, const SoapHttpSettings& s, const std::string& request, curl_slist* headers,
                Exchange& ex) {
  curl_easy_setopt(c, CURLOPT_SHARE, CurlShared::get().share());
  curl_easy_setopt(c, CURLOPT_COOKIEFILE, "");  // cookie engine on, nothing read from disk
  curl_easy_setopt(c, CURLOPT_URL, s.endpoint.c_str());
  curl_easy_setopt(c, CURLOPT_POST, 1L);
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.data());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.size()));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "zoroduzo/2.1.1");
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, ex.errbuf);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &ex);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &ex);
  // The answer's length is not known before it comes: OnProgress checks the overall deadline.
  CurlTransferOptions transfer;
  transfer.proxy = s.proxy;
  transfer.proxyAuthenticate = s.proxyAuthenticate;
  transfer.proxyUser = s.proxyUser;
  transfer.proxyPassword = s.proxyPassword;
  transfer.connectTimeoutMs = s.connectTimeoutMs;
  transfer.stallTimeoutMs = std::max(s.sendTimeoutMs, s.receiveTimeoutMs);
  SetTransferOptions(c, transfer);
  ex.connectMs = transfer.connectTimeoutMs;
  ex.stallMs = transfer.stallTimeoutMs;
  ex.requestBytes = static_cast<int64_t>(request.size());
  ex.cancel = tCallCancel;
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &ex);
}

}  // namespace

ScopedCallCancel::ScopedCallCancel(const CancelToken* token) { tCallCancel = token; }
ScopedCallCancel::~ScopedCallCancel() { tCallCancel = nullptr; }

std::string CurlSoapTransport::exchange(const std::string& request) {
  const SoapHttpSettings& s = settings_;
  // Declared before the handle so that they outlive its reset at the end of the call.
  Exchange ex;
  curl_slist* list = nullptr;
  list = curl_slist_append(list, "SOAPAction: \"\"");
  list = curl_slist_append(list, "Content-Type: text/xml");
  list = curl_slist_append(list, "Expect:");  // no "100-continue" round trip
  std::unique_ptr<curl_slist, SlistFree> headers(list);
  ThreadHandle::Lease easy(tThreadHandle);
  if (!easy.get()) throw ServiceError("Cannot create an HTTP request - URL:" + s.endpoint);
  CURL* c = easy.get();
  SetOptions(c, s, request, list, ex);

  const CURLcode rc = curl_easy_perform(c);
  if (rc == CURLE_ABORTED_BY_CALLBACK && tCallCancel && tCallCancel->cancelled())
    throw OperationCancelled();
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // A server or proxy that refuses a request may reset the connection right after its answer's
  // head (it did not read the body we sent); the refusal is then the failure to report.
  const bool refused = ex.headComplete && ex.status >= 300 && ex.status != 500;
  if (rc != CURLE_OK && !refused) {
    std::string text = ex.tooLarge ? "The answer is larger than " +
                                         std::to_string(kMaxSoapAnswerBytes >> 20) + " MiB"
                       : ex.deadlineHitMs
                           ? "Operation timed out after " + std::to_string(ex.deadlineHitMs) +
                                 " milliseconds: the answer came too slowly"
                           : (ex.errbuf[0] ? ex.errbuf : curl_easy_strerror(rc));
    throw ServiceError(TrimLineBreaks(text) + " - URL:" + s.endpoint +
                       " - SOAPAction:" + kSoapAction);
  }
  if (refused) status = ex.status;
  if (status >= 300 && status != 500) {
    const std::string text = ex.statusText.empty() ? DefaultStatusText(status) : ex.statusText;
    throw ServiceError(text + " (" + std::to_string(status) + ") - '" + s.endpoint + "'");
  }
  const char* contentType = nullptr;
  curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &contentType);
  if (contentType && IsTextMediaType(contentType))
    throw ServiceError(std::string("Received content of invalid Content-Type setting: ") +
                       contentType + " - SOAP expects \"text/xml\"");
  return std::move(ex.body);
}

}  // namespace zd
