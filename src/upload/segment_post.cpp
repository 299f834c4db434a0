/*
 * Posts one segment body over a libcurl handle that the caller owns. PostSegment resets the
 * handle, sets the exact body length and streams the body through BodyReader: head text, then the
 * segment bytes from memory or from the part file with pread, then tail text. The progress
 * callbacks see bytes handed over, rewinds and cancellation. A failed transfer, a file that
 * shrinks while it is sent, or a status of 400 or more throws std::runtime_error.
 */
#include "upload/segment_post.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "service/curl_options.h"

namespace zd {

SegmentTransferSettings SegmentTransferSettings::FromOptions(const TUserOptions& o) {
  SegmentTransferSettings s;
  // AlwaysRetry gives 199 attempts; otherwise RetriesNumber is used, raised to 1 so a segment is
  // always posted at least once.
  s.MaxAttempts = o.AlwaysRetry ? 199 : std::max(1, o.RetriesNumber);
  s.RetryDelaySec = std::max(0, o.RetryDelay);
  // The option is multiplied by 1024, so 50 becomes 51200 bytes per second; 0 means no limit.
  s.SpeedLimitBps = o.LimitUploadSpeed && o.UploadSpeedLimit > 0
                        ? static_cast<int64_t>(o.UploadSpeedLimit) * 1024
                        : 0;
  if (o.UseProxy && !o.ProxyServer.empty()) {
    s.Proxy = o.ProxyServer + ":" + std::to_string(o.ProxyPort);
    if (o.Authenticate) {
      s.ProxyUser = o.ProxyUser;
      s.ProxyPassword = o.ProxyPassword;
    }
  }
  return s;
}

namespace {

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// The body as libcurl reads it: head, then the file from disk, then tail.
struct BodyReader {
  const SegmentBody* body;
  int fd;
  int64_t fileSize;
  int64_t pos = 0;  // position in the whole body
  const PostProgress* progress;
  bool shortFile = false;

  // The body is treated as one stream. With a 150-byte head, a 1000-byte file and a 200-byte tail,
  // positions 0 to 149 come from Head, 150 to 1149 from the file and 1150 to 1349 from Tail. One
  // call never crosses from one region into the next.
  size_t read(char* out, size_t max) {
    size_t headLen = body->Head.size();
    int64_t fileEnd = headLen + fileSize;
    size_t n = 0;
    if (pos < static_cast<int64_t>(headLen)) {
      n = std::min<size_t>(max, headLen - pos);
      std::memcpy(out, body->Head.data() + pos, n);
    } else if (pos < fileEnd && body->FileBytes) {
      n = std::min<int64_t>(max, fileEnd - pos);
      std::memcpy(out, body->FileBytes->data() + (pos - headLen), n);
    } else if (pos < fileEnd) {
      size_t want = std::min<int64_t>(max, fileEnd - pos);
      ssize_t r;
      do {
        r = ::pread(fd, out, want, pos - headLen);
      } while (r < 0 && errno == EINTR);
      if (r <= 0) {  // the file shrank or cannot be read: give the post up
        shortFile = true;
        return CURL_READFUNC_ABORT;
      }
      n = static_cast<size_t>(r);
    } else {
      size_t tailPos = pos - fileEnd;
      n = std::min<size_t>(max, body->Tail.size() - tailPos);
      std::memcpy(out, body->Tail.data() + tailPos, n);
    }
    pos += n;
    // onBodyRead counts bytes handed to libcurl, including those sent again after a rewind.
    if (progress->onBodyRead) progress->onBodyRead(n);
    return n;
  }
};

// libcurl sends the body again when a kept connection turned out closed: back to `offset`.
int SeekCb(void* user, curl_off_t offset, int origin) {
  auto* r = static_cast<BodyReader*>(user);
  const int64_t total = static_cast<int64_t>(r->body->Head.size() + r->body->Tail.size()) +
                        r->fileSize;
  // The total is the same length that PostSegment announced as the body size; offsets beyond it
  // are refused.
  if (origin != SEEK_SET || offset < 0 || offset > total) return CURL_SEEKFUNC_CANTSEEK;
  // A rewind reports the distance moved back over bytes already counted.
  if (r->progress->onRewind && offset < r->pos) r->progress->onRewind(r->pos - offset);
  r->pos = offset;
  return CURL_SEEKFUNC_OK;
}

// Only http and https: an upload address from the service must not make the client talk to
// another kind of server (gopher, smtp, ...) or read a local file (file:).
bool IsHttpAddress(const std::string& url) {
  const size_t colon = url.find("://");
  if (colon == std::string::npos) return false;
  std::string scheme = url.substr(0, colon);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme == "http" || scheme == "https";
}

size_t ReadCb(char* out, size_t size, size_t nitems, void* user) {
  auto* r = static_cast<BodyReader*>(user);
  if (r->progress->cancelled && r->progress->cancelled()) return CURL_READFUNC_ABORT;
  return r->read(out, size * nitems);
}

size_t WriteCb(char* data, size_t size, size_t nmemb, void* user) {
  auto* text = static_cast<std::string*>(user);
  size_t n = size * nmemb;
  constexpr size_t kMaxAnswer = 64 * 1024;
  // The answer is kept to its first 64 KiB, but all n bytes are reported as taken, since returning
  // less would make libcurl fail the transfer.
  if (text->size() < kMaxAnswer) text->append(data, std::min(n, kMaxAnswer - text->size()));
  return n;
}

int XferCb(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) {
  auto* p = static_cast<const PostProgress*>(user);
  if (p->cancelled && p->cancelled()) return 1;  // aborts the transfer at once
  if (p->onUpload) p->onUpload(static_cast<int64_t>(ulnow));
  return 0;
}

struct SList {
  curl_slist* list = nullptr;
  ~SList() { curl_slist_free_all(list); }
  void add(const std::string& h) { list = curl_slist_append(list, h.c_str()); }
};

}  // namespace

PostAnswer PostSegment(CURL* curl, const std::string& url, const SegmentBody& body,
                       const std::string& filePath, const SegmentTransferSettings& s,
                       const PostProgress& progress, bool freshConnection) {
  // The refusal message shows at most 16 characters of the address, stopping at the first colon.
  if (!IsHttpAddress(url))
    throw std::runtime_error("Upload address refused, only http and https are allowed: " +
                             url.substr(0, std::min<size_t>(url.find(':'), 16)) + ":...");
  Fd file;
  struct stat st {};
  if (body.FileBytes) {  // the part file's bytes are at hand: no need to read it back
    st.st_size = static_cast<off_t>(body.FileBytes->size());
  } else {
    file.fd = ::open(filePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0)
      throw std::runtime_error("Cannot open file " + filePath + ": " + std::strerror(errno));
    // The size is fixed here. If the file grows later, only these bytes are sent; if it shrinks,
    // the reader aborts the post.
    if (::fstat(file.fd, &st) != 0)
      throw std::runtime_error("Cannot read file " + filePath + ": " + std::strerror(errno));
  }

  BodyReader reader{&body, file.fd, static_cast<int64_t>(st.st_size), 0, &progress};
  PostAnswer answer;
  SList headers;
  headers.add("Content-Type: " + body.ContentType);
  headers.add("Accept: " + std::string(kUploadAccept));
  headers.add("Expect:");  // post at once, without waiting for 100 Continue

  char errbuf[CURL_ERROR_SIZE] = {0};
  // The handle may have served an earlier post; resetting it drops any option that post set, such
  // as FRESH_CONNECT.
  curl_easy_reset(curl);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  // The exact length lets libcurl send a Content-Length header instead of a chunked body.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                   static_cast<curl_off_t>(body.length(st.st_size)));
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadCb);
  curl_easy_setopt(curl, CURLOPT_READDATA, &reader);
  curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, SeekCb);
  curl_easy_setopt(curl, CURLOPT_SEEKDATA, &reader);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteCb);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.Text);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, kUploadUserAgent);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, XferCb);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &progress);
  CurlTransferOptions transfer;
  transfer.proxy = s.Proxy;
  transfer.proxyAuthenticate = !s.ProxyUser.empty();
  transfer.proxyUser = s.ProxyUser;
  transfer.proxyPassword = s.ProxyPassword;
  // The single read time-out option serves both for connecting and for a stalled transfer.
  transfer.connectTimeoutMs = int64_t{1000} * s.ReadTimeoutSec;
  transfer.stallTimeoutMs = int64_t{1000} * s.ReadTimeoutSec;  // the read time-out
  transfer.speedLimitBps = s.SpeedLimitBps;
  transfer.knownBytes = body.length(st.st_size);
  SetTransferOptions(curl, transfer);
  curl_easy_setopt(curl, CURLOPT_UPLOAD_BUFFERSIZE, 256L * 1024);
  if (freshConnection) curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);

  CURLcode rc = curl_easy_perform(curl);
  if (rc != CURLE_OK) {
    // A short file is reported first, because libcurl's own text would only say that the read
    // callback aborted.
    if (reader.shortFile) throw std::runtime_error("File changed while it was sent: " + filePath);
    std::string msg = errbuf[0] ? errbuf : curl_easy_strerror(rc);
    throw std::runtime_error(msg);
  }
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.Status);
  // An error status throws and the answer text is dropped; only a status below 400 returns it.
  if (answer.Status >= 400)
    throw std::runtime_error("HTTP/1.1 " + std::to_string(answer.Status) + " error status");
  return answer;
}

}  // namespace zd
