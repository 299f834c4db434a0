#pragma once
// The HTTP post of one segment (`PostSegment`): the multipart body streamed to libcurl from
// memory or from the part file, progress and rewind reports while it is sent, and the
// transfer settings of a process.
#include <cstdint>
#include <functional>
#include <string>

#include "core/options.h"
#include "upload/segment_body.h"

typedef void CURL;

namespace zd {

inline constexpr const char* kUploadSuccessPhrase = "Your upload has successfully completed";
inline constexpr const char* kUploadUserAgent = "Mozilla/3.0 (compatible; Indy Library)";
inline constexpr const char* kUploadAccept = "text/html, */*";
inline constexpr int kPostsPerAttempt = 5;

// Transfer settings of one process, read from the options when it starts.
struct SegmentTransferSettings {
  int MaxAttempts = 10;                  // RetriesNumber, 199 with AlwaysRetry, never below 1
  int RetryDelaySec = 10;                // RetryDelay
  int64_t SpeedLimitBps = 0;             // bytes per second per worker; 0 = no limit
  std::string Proxy;                     // "host:port"; empty = the system's configuration
  std::string ProxyUser, ProxyPassword;  // basic proxy authentication when ProxyUser is set
  int ReadTimeoutSec = 60;
  static SegmentTransferSettings FromOptions(const TUserOptions& o);
};

// Outcome of one post: HTTP status and answer text (the first 64 KiB).
struct PostAnswer {
  long Status = 0;
  std::string Text;
};

// Called while the body is sent: total body bytes handed to the transport so far.
struct PostProgress {
  std::function<void(size_t delivered)> onBodyRead;   // every read of the body
  std::function<void(int64_t uploadedNow)> onUpload;  // the transport's own count
  std::function<void(int64_t back)> onRewind;         // the body is sent again from earlier
  std::function<bool()> cancelled;
};

// One POST of `body` with the file `filePath` between its head and tail, on `curl` (reset
// first, its connections kept). Throws std::runtime_error with the transport's message on a
// connection failure, time-out, abort or an answer with an error status.
PostAnswer PostSegment(CURL* curl, const std::string& url, const SegmentBody& body,
                       const std::string& filePath, const SegmentTransferSettings& s,
                       const PostProgress& progress, bool freshConnection = false);

}  // namespace zd
