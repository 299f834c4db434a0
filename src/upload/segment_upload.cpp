/*
 * Turns the options into transfer settings, keeps the process's worker slots and posts one segment
 * through libcurl, together with the worker that drives those posts. One mutex guards the slot
 * flags, the workers, the per-slot curl handles and the live-thread count; freeing a slot wakes
 * slotFreed_, and ending a thread wakes threadsDone_. PostSegment resets the slot's handle, then
 * streams head, file bytes (from memory or read from the part file) and tail through ReadCb, while
 * SeekCb, XferCb and the read count keep the worker's byte counters current. The worker runs
 * attempts of up to kPostsPerAttempt posts, retries after a thrown error with a delay, and frees
 * its slot when it ends unless the run was stopped.
 */
#include "upload/segment_upload.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "core/transfer_deadline.h"

namespace zd {

// AlwaysRetry gives 199 attempts; otherwise RetriesNumber is raised to at least 1, so 0 or a
// negative value still means one attempt.
SegmentTransferSettings SegmentTransferSettings::FromOptions(const TUserOptions& o) {
  SegmentTransferSettings s;
  s.MaxAttempts = o.AlwaysRetry ? 199 : std::max(1, o.RetriesNumber);
  s.RetryDelaySec = std::max(0, o.RetryDelay);
  // The limit is multiplied by 1024 into bytes per second, so 100 gives 102400; when it is
  // switched off or not above 0 it becomes 0, and no limit is set on the handle.
  s.SpeedLimitBps = o.LimitUploadSpeed && o.UploadSpeedLimit > 0
                        ? static_cast<int64_t>(o.UploadSpeedLimit) * 1024
                        : 0;
  // A proxy is set only with UseProxy and a server name, with the port appended as "server:port";
  // credentials are copied only with Authenticate.
  if (o.UseProxy && !o.ProxyServer.empty()) {
    s.Proxy = o.ProxyServer + ":" + std::to_string(o.ProxyPort);
    if (o.Authenticate) {
      s.ProxyUser = o.ProxyUser;
      s.ProxyPassword = o.ProxyPassword;
    }
  }
  return s;
}

// ---- UploadRun ----

UploadRun::~UploadRun() {
  for (CURL* h : handles_)
    if (h) curl_easy_cleanup(h);
}

// Every slot becomes free with no worker. The handle list only grows, so the curl handles of
// earlier files, with their kept connections, are reused under the same slot numbers.
void UploadRun::resizeSlots(int n) {
  std::lock_guard<std::mutex> lock(slotMutex_);
  workerFree_.assign(n, 1);
  workers_.assign(n, nullptr);
  if (static_cast<int>(handles_.size()) < n) handles_.resize(n, nullptr);
}

int UploadRun::slotCount() {
  std::lock_guard<std::mutex> lock(slotMutex_);
  return static_cast<int>(workerFree_.size());
}

// Index order makes the driver fill the lowest slot first; the result is -1 when every slot is
// taken.
int UploadRun::lowestFreeSlot() {
  std::lock_guard<std::mutex> lock(slotMutex_);
  for (size_t i = 0; i < workerFree_.size(); ++i)
    if (workerFree_[i]) return static_cast<int>(i);
  return -1;
}

// at() throws std::out_of_range for a slot number beyond the table.
void UploadRun::takeSlot(int p) {
  std::lock_guard<std::mutex> lock(slotMutex_);
  workerFree_.at(p) = 0;
}

// An out-of-range slot is ignored. The notify comes after the lock is let go, so woken waiters do
// not block on it at once.
void UploadRun::freeSlot(int p) {
  {
    std::lock_guard<std::mutex> lock(slotMutex_);
    if (p >= 0 && p < static_cast<int>(workerFree_.size())) {
      workerFree_[p] = 1;
      workers_[p].reset();
    }
  }
  slotFreed_.notify_all();
}

void UploadRun::freeAllSlots() {  // also wakes a driver waiting for a slot
  {
    std::lock_guard<std::mutex> lock(slotMutex_);
    for (auto& f : workerFree_) f = 1;
    for (auto& w : workers_) w.reset();
  }
  slotFreed_.notify_all();
}

bool UploadRun::allSlotsFree() {
  std::lock_guard<std::mutex> lock(slotMutex_);
  for (char f : workerFree_)
    if (!f) return false;
  return true;
}

// Returns on a stop, on any free slot, or after maxWaitMs; because it can time out, callers read
// the slots again afterwards.
void UploadRun::waitForSlotChange(int maxWaitMs) {
  std::unique_lock<std::mutex> lock(slotMutex_);
  slotFreed_.wait_for(lock, std::chrono::milliseconds(maxWaitMs), [this] {
    if (Stop.cancelled()) return true;
    for (char f : workerFree_)
      if (f) return true;
    return false;
  });
}

// The opposite test: returns once no slot is taken, on a stop, or at the time-out.
void UploadRun::waitUntilAllFree(int maxWaitMs) {
  std::unique_lock<std::mutex> lock(slotMutex_);
  slotFreed_.wait_for(lock, std::chrono::milliseconds(maxWaitMs), [this] {
    if (Stop.cancelled()) return true;
    for (char f : workerFree_)
      if (!f) return false;
    return true;
  });
}

// Creates the slot's handle on first use and keeps it for later posts; a slot number beyond the
// list first grows it with empty entries.
CURL* UploadRun::slotHandle(int p) {
  std::lock_guard<std::mutex> lock(slotMutex_);
  if (p >= static_cast<int>(handles_.size())) handles_.resize(p + 1, nullptr);
  if (!handles_[p]) handles_[p] = curl_easy_init();
  return handles_[p];
}

void UploadRun::setWorker(int p, std::shared_ptr<TPartUploadThread> w) {
  std::lock_guard<std::mutex> lock(slotMutex_);
  if (p >= 0 && p < static_cast<int>(workers_.size())) workers_[p] = std::move(w);
}

// A slot taken by takeSlot before setWorker has stored its worker is left out, as is a free slot.
std::vector<std::shared_ptr<TPartUploadThread>> UploadRun::busyWorkers() {
  std::lock_guard<std::mutex> lock(slotMutex_);
  std::vector<std::shared_ptr<TPartUploadThread>> out;
  for (size_t i = 0; i < workers_.size(); ++i)
    if (!workerFree_[i] && workers_[i]) out.push_back(workers_[i]);
  return out;
}

void UploadRun::threadStarted() {
  std::lock_guard<std::mutex> lock(slotMutex_);
  ++liveThreads_;
}

void UploadRun::threadEnded() {
  {
    std::lock_guard<std::mutex> lock(slotMutex_);
    --liveThreads_;
  }
  threadsDone_.notify_all();
}

// Has no time-out: waits until every threadStarted has been matched by a threadEnded; the counter
// shares slotMutex_ with the slots.
void UploadRun::waitForThreads() {
  std::unique_lock<std::mutex> lock(slotMutex_);
  threadsDone_.wait(lock, [this] { return liveThreads_ == 0; });
}

// ---- PostSegment ----

namespace {

// Closes the descriptor when PostSegment leaves, including when it throws.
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

  // Serves the three sections by pos alone, copying at most max bytes from one section per call.
  // Example: with a head of 100, a file of 1000 and a tail of 50 bytes, at pos 1080 with max 64
  // only 20 bytes come from file offset 980, and the next call starts the tail at 0.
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
        // pread reads at the given offset without moving the descriptor's position, so a rewind
        // only needs pos; EINTR is retried.
        r = ::pread(fd, out, want, pos - headLen);
      } while (r < 0 && errno == EINTR);
      // shortFile lets PostSegment name the changed file instead of showing the transport's abort
      // message.
      if (r <= 0) {  // the file shrank or cannot be read: give the post up
        shortFile = true;
        return CURL_READFUNC_ABORT;
      }
      n = static_cast<size_t>(r);
    } else {
      // At a pos equal to the whole length, n is 0, which tells libcurl the body has ended.
      size_t tailPos = pos - fileEnd;
      n = std::min<size_t>(max, body->Tail.size() - tailPos);
      std::memcpy(out, body->Tail.data() + tailPos, n);
    }
    pos += n;
    // Bytes sent again after a rewind are counted again here; onRewind takes the rewound amount
    // back first.
    if (progress->onBodyRead) progress->onBodyRead(n);
    return n;
  }
};

// libcurl sends the body again when a kept connection turned out closed: back to `offset`.
int SeekCb(void* user, curl_off_t offset, int origin) {
  auto* r = static_cast<BodyReader*>(user);
  const int64_t total = static_cast<int64_t>(r->body->Head.size() + r->body->Tail.size()) +
                        r->fileSize;
  // Only absolute positions inside the body can be sought; anything else answers CANTSEEK, so
  // libcurl cannot send the body again. Rewinding from pos 5000 to 0 reports 5000 bytes back
  // before pos moves.
  if (origin != SEEK_SET || offset < 0 || offset > total) return CURL_SEEKFUNC_CANTSEEK;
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
  // A stop seen before a read aborts the post, so curl_easy_perform returns an error.
  if (r->progress->cancelled && r->progress->cancelled()) return CURL_READFUNC_ABORT;
  return r->read(out, size * nitems);
}

size_t WriteCb(char* data, size_t size, size_t nmemb, void* user) {
  auto* text = static_cast<std::string*>(user);
  size_t n = size * nmemb;
  constexpr size_t kMaxAnswer = 64 * 1024;
  // Keeps at most 64 KiB but always returns n, since returning less would make libcurl abort the
  // transfer. With 60 KiB held and 10 KiB arriving, 4 KiB is kept.
  if (text->size() < kMaxAnswer) text->append(data, std::min(n, kMaxAnswer - text->size()));
  return n;
}

// ulnow is the post's total sent so far, not an increment; a nonzero return makes libcurl stop the
// transfer.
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
  // The address is refused before the file is opened, and the message shows only the scheme, at
  // most 16 characters, not the whole address. find(':') cannot fail here because "://" was found.
  if (!IsHttpAddress(url))
    throw std::runtime_error("Upload address refused, only http and https are allowed: " +
                             url.substr(0, std::min<size_t>(url.find(':'), 16)) + ":...");
  Fd file;
  struct stat st {};
  // file.fd stays -1 then; BodyReader uses it only when FileBytes is absent.
  if (body.FileBytes) {  // the part file's bytes are at hand: no need to read it back
    st.st_size = static_cast<off_t>(body.FileBytes->size());
  } else {
    file.fd = ::open(filePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0)
      throw std::runtime_error("Cannot open file " + filePath + ": " + std::strerror(errno));
    if (::fstat(file.fd, &st) != 0)
      throw std::runtime_error("Cannot read file " + filePath + ": " + std::strerror(errno));
  }

  // The size at open time is what the body promises; a file that shrinks later is caught by pread.
  BodyReader reader{&body, file.fd, static_cast<int64_t>(st.st_size), 0, &progress};
  PostAnswer answer;
  SList headers;
  headers.add("Content-Type: " + body.ContentType);
  headers.add("Accept: " + std::string(kUploadAccept));
  headers.add("Expect:");  // post at once, without waiting for 100 Continue

  char errbuf[CURL_ERROR_SIZE] = {0};
  // The handle is reused from post to post on its slot: reset drops the earlier post's options,
  // such as proxy credentials or FRESH_CONNECT, while libcurl keeps its open connections.
  curl_easy_reset(curl);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // No signals are used for time-outs, because several workers run libcurl on their own threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  // The size is given in advance, so libcurl sends a Content-Length rather than chunked data.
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
  // Enables XferCb, which carries cancellation and the transport's count.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, XferCb);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &progress);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(s.ReadTimeoutSec));
  // The read time-out: give up when nothing moves for ReadTimeoutSec seconds.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // Less than 1 byte per second for ReadTimeoutSec seconds counts as a stalled post.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(s.ReadTimeoutSec));
  // And an end to the whole post, so a server that answers a byte now and then cannot hold
  // the worker forever.
  const int64_t timeoutMs = int64_t{1000} * s.ReadTimeoutSec;
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS,
                   static_cast<long>(TransferDeadlineMs(timeoutMs, timeoutMs,
                                                        body.length(st.st_size), s.SpeedLimitBps)));
  curl_easy_setopt(curl, CURLOPT_UPLOAD_BUFFERSIZE, 256L * 1024);
  if (s.SpeedLimitBps > 0)
    curl_easy_setopt(curl, CURLOPT_MAX_SEND_SPEED_LARGE, static_cast<curl_off_t>(s.SpeedLimitBps));
  // The options file is the only proxy configuration; ignore the environment's.
  curl_easy_setopt(curl, CURLOPT_PROXY, s.Proxy.c_str());
  if (!s.Proxy.empty() && !s.ProxyUser.empty()) {
    curl_easy_setopt(curl, CURLOPT_PROXYAUTH, CURLAUTH_BASIC);
    curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, s.ProxyUser.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, s.ProxyPassword.c_str());
  }
  // Set after a post that threw, so the next post does not reuse a connection that may have
  // failed.
  if (freshConnection) curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);

  CURLcode rc = curl_easy_perform(curl);
  if (rc != CURLE_OK) {
    // shortFile is tested first, because otherwise the read abort would show only libcurl's
    // generic abort text; errbuf holds libcurl's detailed message when it wrote one.
    if (reader.shortFile) throw std::runtime_error("File changed while it was sent: " + filePath);
    std::string msg = errbuf[0] ? errbuf : curl_easy_strerror(rc);
    throw std::runtime_error(msg);
  }
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.Status);
  // Statuses below 400, redirects included, return normally; the caller decides success from the
  // answer text.
  if (answer.Status >= 400)
    throw std::runtime_error("HTTP/1.1 " + std::to_string(answer.Status) + " error status");
  return answer;
}

// ---- TPartUploadThread ----

TPartUploadThread::TPartUploadThread(SegmentJob job, std::shared_ptr<UploadRun> run,
                                     const SegmentTransferSettings& settings, EventLog& log,
                                     Clock& clock, UiThread& ui, SegmentCallbacks callbacks)
    : job_(std::move(job)),
      run_(std::move(run)),
      settings_(settings),
      log_(log),
      clock_(clock),
      ui_(ui),
      callbacks_(std::move(callbacks)) {}

bool TPartUploadThread::onUi(const std::function<void()>& fn) {
  bool ran = false;
  ui_.runSync([&] {
    if (run_->stopped()) return;
    fn();
    ran = true;
  });
  return ran;
}

void TPartUploadThread::onUpload(int64_t count) {
  // The transport's count of the current post: measure the speed between reports.
  int64_t now = clock_.monotonicMs();
  int64_t ms = now - lastTime_;
  int64_t sent = SentBytes.load();
  if (count > sent) run_->BytesOnWire.fetch_add(count - sent);
  if (ms > 0) {
    // Speed is the bytes gained since the last report per millisecond, times 1000: 50000 more
    // bytes after 250 ms give 200000 bytes per second. With no time passed, Speed and lastTime_
    // keep their values, and a count below SentBytes adds nothing to BytesOnWire.
    Speed = static_cast<double>(count - sent) / static_cast<double>(ms) * 1000.0;
    lastTime_ = now;
  }
  SentBytes = count;
}

// Posts once; true when the answer holds the success phrase. Refused answers are logged and
// their bytes taken back from the file's counter.
bool TPartUploadThread::postOnce(CURL* curl, bool fresh, int postNo) {
  // The counters restart at zero for every post, so counted_ holds only the net bytes this post
  // added to FileBytesSent, and a refusal can take back exactly those.
  lastTime_ = clock_.monotonicMs();
  SentBytes = 0;
  counted_ = 0;
  PostProgress progress;
  progress.onBodyRead = [this](size_t n) {
    run_->FileBytesSent.fetch_add(static_cast<int64_t>(n));
    counted_ += static_cast<int64_t>(n);
  };
  progress.onUpload = [this](int64_t c) { onUpload(c); };
  progress.onRewind = [this](int64_t back) {
    run_->FileBytesSent.fetch_sub(back);
    counted_ -= back;
  };
  progress.cancelled = [this] { return run_->stopped(); };
  PostAnswer answer =
      PostSegment(curl, job_.UploadUrl, job_.Body, job_.PartFileName, settings_, progress, fresh);
  if (answer.Text.find(kUploadSuccessPhrase) != std::string::npos) return true;
  // A stop ends quietly, without a log line and without taking the bytes back.
  if (run_->stopped()) return false;
  log_.AddToLog("TPartUploadThread.Execute (" + std::to_string(postNo) +
                "): (File segment upload failed, fileID: " + std::to_string(job_.FileId) + ") " +
                answer.Text);
  run_->FileBytesSent.fetch_sub(counted_);
  counted_ = 0;
  return false;
}

void TPartUploadThread::Execute() {
  const int maxAttempts = std::max(1, settings_.MaxAttempts);
  int attempt = 0;
  int postNo = 0;
  bool ok = false;
  bool lastFailedOnError = false;
  CURL* curl = run_->slotHandle(job_.Slot);
  do {
    ++attempt;
    SentBytes = 0;
    try {
      postNo = 1;
      do {
        if (run_->stopped()) break;
        // Only the first post after a thrown error asks for a fresh connection; a refused post
        // keeps the connection.
        ok = postOnce(curl, lastFailedOnError, postNo);
        lastFailedOnError = false;
        if (!ok) ++postNo;
      } while (!ok && postNo <= kPostsPerAttempt);
      if (run_->stopped()) break;
      if (ok) {
        // The mark and the part file's removal in one step: one hand-over per segment.
        onUi([&] {
          if (callbacks_.UpdateResumeUploadFile) callbacks_.UpdateResumeUploadFile(job_.PartIndex);
          if (job_.PartCount != 1 && callbacks_.DeleteUploadedPart)
            callbacks_.DeleteUploadedPart(job_.PartFileName);
        });
      } else {
        // Five refused posts mark the segment as lost. postNo is then 6, which ends the outer loop
        // as well, so refusals never lead to new attempts.
        run_->PartFailed = true;
      }
    } catch (const std::exception& e) {
      if (run_->stopped()) break;
      lastFailedOnError = true;
      log_.AddToLog("TPartUploadThread.Execute (" + std::to_string(job_.PartIndex) + "-" +
                    std::to_string(attempt) + "): " + e.what());
      run_->FileBytesSent.fetch_sub(counted_);
      counted_ = 0;
      SentBytes = 0;
      // After a thrown error, postNo stays at or below kPostsPerAttempt, so another attempt
      // follows after RetryDelaySec; a sleep that returns false ends the attempts, and the last
      // attempt does not wait.
      if (attempt < maxAttempts &&
          !clock_.sleep(std::chrono::milliseconds(int64_t(settings_.RetryDelaySec) * 1000),
                        &run_->Stop))
        break;
    }
  } while (!ok && attempt < maxAttempts && postNo <= kPostsPerAttempt && !run_->Aborted &&
           !run_->stopped());

  if (run_->stopped()) return;  // the stop has freed the slot; the part file stays for resume
  // A failed segment's part file is removed; a one-segment file is posted from the original file,
  // which is never deleted here.
  if (job_.PartCount != 1 && !ok) {
    onUi([&] {
      if (callbacks_.DeleteUploadedPart) callbacks_.DeleteUploadedPart(job_.PartFileName);
    });
  }
  // Thrown errors on every attempt, without any refusal, leave PartFailed unset and set Aborted,
  // which ends the other workers' loops and the driver's hand-out.
  if (!ok && !run_->PartFailed) run_->Aborted = true;
  run_->freeSlot(job_.Slot);
}

}  // namespace zd
