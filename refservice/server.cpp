/*
 * Serves the HTTP side of the service: a SOAP endpoint that parses calls and runs them through
 * Service, a multipart upload route that stores whole files or resumable segments, a few fixed
 * pages, a download-info page, and loopback-only admin routes for accounts, settings, injected
 * failures and counters. FastServer replaces httplib's per-connection loop with
 * BufferedSocketStream and publishes the current socket and stream in thread-locals. Through these
 * an upload handler reads its body straight from the socket, and fault injection can cut the
 * connection. Upload bodies pass through MultipartReader into a Spool, which keeps a segment in
 * memory or as a view into the read body and spills larger ones to a temporary file.
 * Injected-failure rules, chaos settings and counters are shared across worker threads under mu_.
 */
#include "server.h"

#include "multipart.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <build_config.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <thread>

namespace refsvc {

namespace {

// 16 MiB, 16777216 bytes; a larger SOAP body is refused with a fault.
constexpr size_t kMaxSoapBody = 16u << 20;
// Where the upload route keeps the original Content-Type of a post (see routes()).
constexpr const char* kUploadContentType = "X-Refservice-Upload-Content-Type";
// A segment is held in memory up to this size, then spooled to a file of the data folder. It
// holds the largest segment the client cuts for files up to 16 GiB (1000 segments of a file
// over the segment option's 1000 times).
constexpr size_t kSpoolThreshold = 16u << 20;
// The multipart text around a segment's bytes (part headers, the fields, boundaries).
constexpr size_t kMaxBodyOverhead = 64u << 10;
// Sent for every accepted post, whether a whole file or a segment.
constexpr const char* kSuccessPage =
    "<html><head><title>Upload</title></head><body><p>Your upload has successfully completed</p></body></html>";

// Title and text are escaped, so a file name containing < or & is shown as text.
std::string htmlPage(const std::string& title, const std::string& text) {
  std::string out = "<html><head><title>";
  AppendEscaped(out, title);
  out += "</title></head><body><h1>";
  AppendEscaped(out, title);
  out += "</h1><p>";
  AppendEscaped(out, text);
  out += "</p></body></html>";
  return out;
}

// The whole string must be one decimal integer. "12" gives 12 and "-1" gives -1, while "", " 12",
// "12a" and out-of-range values give nullopt.
std::optional<int64_t> parseInt(const std::string& s) {
  int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// Thrown by the admin parameter helpers and turned into HTTP 400 by handleAdmin.
class BadRequest : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An absent parameter gives nullopt, but a present non-numeric one throws. So an optional
// parameter cannot be sent empty.
std::optional<int64_t> queryInt(const httplib::Request& req, const char* name) {
  if (!req.has_param(name)) return std::nullopt;
  auto v = parseInt(req.get_param_value(name));
  if (!v) throw BadRequest(std::string("parameter ") + name + " is not a number");
  return v;
}

std::string queryStr(const httplib::Request& req, const char* name) {
  if (!req.has_param(name)) throw BadRequest(std::string("parameter ") + name + " is missing");
  return req.get_param_value(name);
}

// With offset >= 0 it uses pwrite and advances the offset, leaving the file position alone. With
// -1 it writes at the current position. Short writes and EINTR are retried until all n bytes are
// written or an error occurs.
bool writeAll(int fd, const char* data, size_t n, int64_t offset) {
  while (n > 0) {
    ssize_t w = offset >= 0 ? ::pwrite(fd, data, n, offset) : ::write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += w;
    n -= static_cast<size_t>(w);
    if (offset >= 0) offset += w;
  }
  return true;
}

// The FilePart of one upload post: kept in memory while small, spooled to a temporary file of
// the data folder once it grows, so a large segment is never held whole in memory.
class Spool {
 public:
  // The memory buffer belongs to the handler thread and keeps its capacity between posts. When
  // the whole body was read into memory first ([bodyBegin, bodyEnd)), the content is referenced
  // where it lies in that body instead of being copied.
  explicit Spool(const std::filesystem::path& tempDir, const char* bodyBegin = nullptr,
                 const char* bodyEnd = nullptr)
      : tempDir_(tempDir), buf_(threadBuffer()), bodyBegin_(bodyBegin), bodyEnd_(bodyEnd) {
    // Empties the per-thread buffer left by the previous post but keeps its capacity. Only one
    // Spool per thread may therefore be alive at a time.
    buf_.clear();
  }
  ~Spool() { discard(); }

  // The content lives in one of three places: a view into the read body, buf_, or the spool file
  // with buf_ as its unflushed tail. For example, with the body at B, a chunk at B+100 of 50 bytes
  // sets view_ to B+100. A next chunk at B+150 of 30 bytes extends the view to 80 bytes. Any chunk
  // elsewhere copies those 80 bytes into buf_ and appends from there on.
  bool add(const char* data, size_t n) {
    const bool inBody = bodyBegin_ && data >= bodyBegin_ && data + n <= bodyEnd_;
    if (inBody && (size_ == 0 || (view_ && data == view_ + size_))) {
      if (size_ == 0) view_ = data;
      size_ += n;
      return true;
    }
    if (view_) {  // not contiguous after all: copy what was referenced
      buf_.assign(view_, size_);
      view_ = nullptr;
    }
    // size_ counts every byte added, wherever it is kept.
    size_ += n;
    // Stays in memory until the buffer would pass 16 MiB; after that the spool file exists and
    // buf_ only collects small chunks between flushes.
    if (fd_ < 0 && buf_.size() + n <= kSpoolThreshold) {
      buf_.append(data, n);
      return true;
    }
    if (fd_ < 0) {
      // mkostemp replaces the XXXXXX in place. The resulting name is kept so that discard can
      // unlink the file and placeAs can rename it.
      std::string tmpl = (tempDir_ / "spool-XXXXXX").string();
      fd_ = ::mkostemp(tmpl.data(), O_CLOEXEC);
      if (fd_ < 0) return false;
      path_ = tmpl;
    }
    if (buf_.size() + n > kSpoolThreshold) {
      if (!writeAll(fd_, buf_.data(), buf_.size(), -1)) return false;
      buf_.clear();
    }
    // Byte order is kept. A chunk of at least the threshold always forces the flush above when
    // buf_ holds anything, so it is written directly after the buffered bytes.
    if (n >= kSpoolThreshold) return writeAll(fd_, data, n, -1);
    buf_.append(data, n);
    return true;
  }

  int64_t size() const { return static_cast<int64_t>(size_); }

  // The content when it is in memory (not spooled to a file).
  std::optional<std::string_view> memory() const {
    // Returns nullopt once the content is spooled; the upload handler then advances the digest
    // instead of hashing from memory.
    if (view_) return std::string_view(view_, size_);
    if (fd_ < 0) return std::string_view(buf_);
    return std::nullopt;
  }

  // Writes the content at `offset` of the open file `fd`.
  bool writeAt(int fd, int64_t offset) {
    // In-memory content is written directly. Spooled content first gets its buffered tail flushed
    // and is then copied in the kernel from offset 0 of the spool file to `offset` of the target.
    if (view_) return writeAll(fd, view_, size_, offset);
    if (fd_ < 0) return writeAll(fd, buf_.data(), buf_.size(), offset);
    if (!writeAll(fd_, buf_.data(), buf_.size(), -1)) return false;
    buf_.clear();
    loff_t in = 0, out = offset;
    size_t left = size_;
    while (left > 0) {
      ssize_t c = ::copy_file_range(fd_, &in, fd, &out, left, 0);
      // On an error or a zero return the loop stops with in, out and left showing the progress
      // made, and the pread/pwrite loop below continues from there.
      if (c <= 0) break;
      left -= static_cast<size_t>(c);
    }
    // Fallback where the file system cannot copy in the kernel.
    std::vector<char> chunk(1 << 20);
    // Copies what is left in 1 MiB pieces. A short or failed pread makes the whole write fail.
    while (left > 0) {
      ssize_t r = ::pread(fd_, chunk.data(), std::min(chunk.size(), left), in);
      if (r <= 0) return false;
      if (!writeAll(fd, chunk.data(), static_cast<size_t>(r), out)) return false;
      in += r;
      out += r;
      left -= static_cast<size_t>(r);
    }
    return true;
  }

  // Makes the content the file at `target` (replacing it).
  bool placeAs(const std::filesystem::path& target) {
    // A spooled file is renamed onto the target instead of copied. That needs the temporary folder
    // on the same file system as the target. After the rename path_ is cleared, so discard no
    // longer unlinks it.
    if (fd_ >= 0) {
      if (!writeAll(fd_, buf_.data(), buf_.size(), -1)) return false;
      ::close(fd_);
      fd_ = -1;
      if (::rename(path_.c_str(), target.c_str()) != 0) return false;
      path_.clear();
      return true;
    }
    // In-memory content, whether viewed or buffered, is written into a newly created or truncated
    // target file.
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    auto content = *memory();
    bool ok = writeAll(fd, content.data(), content.size(), 0);
    ::close(fd);
    return ok;
  }

  // Also called by the destructor, so a temporary file that was not renamed is always removed.
  void discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!path_.empty()) ::unlink(path_.c_str());
    path_.clear();
  }

 private:
  static std::string& threadBuffer() {
    // One buffer per worker thread, reused across posts so that its capacity is kept.
    static thread_local std::string buffer;
    return buffer;
  }

  std::filesystem::path tempDir_;
  std::string& buf_;
  const char* bodyBegin_;
  const char* bodyEnd_;
  // Points into the read body while every chunk so far arrived there contiguously.
  const char* view_ = nullptr;  // the content inside the body, while referenced there
  int fd_ = -1;
  std::string path_;
  size_t size_ = 0;
};

// Keeps the part after the last slash or backslash: "C:\dir\a.txt" gives "a.txt" and "dir/" gives
// "".
std::string lastPathComponent(const std::string& path) {
  auto pos = path.find_last_of("/\\");
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

}  // namespace

namespace {

// Set by process_and_close_socket for the connection served on this thread. The static FastServer
// methods use them to reach that connection from inside a handler.
thread_local int currentSocket = -1;
class BufferedSocketStream;
thread_local BufferedSocketStream* currentStream = nullptr;

// A 256 KiB read buffer over a raw socket; the bytes between pos_ and end_ have been received but
// not yet consumed.
class BufferedSocketStream final : public httplib::Stream {
 public:
  BufferedSocketStream(int sock, time_t readTimeoutSec, time_t writeTimeoutSec)
      : sock_(sock), readTimeoutMs_(static_cast<int>(readTimeoutSec * 1000)),
        writeTimeoutMs_(static_cast<int>(writeTimeoutSec * 1000)), buf_(256 * 1024) {}

  bool buffered() const { return pos_ < end_; }

  // Reads exactly `size` bytes: what is buffered, then straight from the socket into `ptr`
  // (never past `size`, so the next request stays in the socket).
  bool readExact(char* ptr, size_t size) {
    // Fails on timeout, peer close or a socket error. A partial read leaves ptr filled only up to
    // that point.
    while (size > 0) {
      ssize_t n;
      if (buffered()) {
        n = static_cast<ssize_t>(std::min(size, end_ - pos_));
        std::memcpy(ptr, buf_.data() + pos_, static_cast<size_t>(n));
        pos_ += static_cast<size_t>(n);
      } else {
        n = recvSome(ptr, size);
        if (n <= 0) return false;
      }
      ptr += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }

  // Buffered bytes count as readable without polling, because poll cannot see data already taken
  // out of the socket.
  bool is_readable() const override { return buffered() || waitFor(POLLIN, readTimeoutMs_); }
  bool is_writable() const override { return waitFor(POLLOUT, writeTimeoutMs_); }

  // A read at least as large as the buffer bypasses it. A smaller one refills the buffer with up
  // to 256 KiB, which may include the start of the next pipelined request; that part stays
  // buffered for later reads.
  ssize_t read(char* ptr, size_t size) override {
    if (!buffered()) {
      if (size >= buf_.size()) return recvSome(ptr, size);
      ssize_t n = recvSome(buf_.data(), buf_.size());
      if (n <= 0) return n;
      pos_ = 0;
      end_ = static_cast<size_t>(n);
    }
    size_t k = std::min(size, end_ - pos_);
    std::memcpy(ptr, buf_.data() + pos_, k);
    pos_ += k;
    return static_cast<ssize_t>(k);
  }

  // Sends until everything has gone out. MSG_NOSIGNAL turns a closed peer into an error instead of
  // SIGPIPE, and EAGAIN waits up to the write time-out. After a partial send the byte count is
  // returned; with nothing sent it returns -1.
  ssize_t write(const char* ptr, size_t size) override {
    size_t done = 0;
    while (done < size) {
      ssize_t n = ::send(sock_, ptr + done, size - done, MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR) continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(POLLOUT, writeTimeoutMs_)) continue;
        return done > 0 ? static_cast<ssize_t>(done) : -1;
      }
      done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { address(true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address(false, ip, port); }
  socket_t socket() const override { return sock_; }

 private:
  // Reads what is there, waiting up to the read time-out for the first byte.
  ssize_t recvSome(char* ptr, size_t size) {
    // A non-blocking recv: 0 means the peer closed, and a time-out or error gives -1.
    for (;;) {
      ssize_t n = ::recv(sock_, ptr, size, MSG_DONTWAIT);
      if (n >= 0) return n;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
      if (!waitFor(POLLIN, readTimeoutMs_)) return -1;
    }
  }

  bool waitFor(short events, int timeoutMs) const {
    pollfd p{sock_, events, 0};
    for (;;) {
      int r = ::poll(&p, 1, timeoutMs);
      if (r < 0 && errno == EINTR) continue;
      // Hang-up and error count as ready, so the next recv or send reports the condition instead
      // of waiting out the whole time-out.
      return r > 0 && (p.revents & (events | POLLHUP | POLLERR));
    }
  }

  void address(bool peer, std::string& ip, int& port) const {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    int rc = peer ? ::getpeername(sock_, reinterpret_cast<sockaddr*>(&addr), &len)
                  : ::getsockname(sock_, reinterpret_cast<sockaddr*>(&addr), &len);
    // When the address cannot be read, ip and port stay as they were. A family other than IPv4 or
    // IPv6 gives an empty ip.
    if (rc != 0) return;
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
      auto* a = reinterpret_cast<sockaddr_in*>(&addr);
      ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
      port = ntohs(a->sin_port);
    } else if (addr.ss_family == AF_INET6) {
      auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
      ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
      port = ntohs(a->sin6_port);
    }
    ip = text;
  }

  int sock_;
  int readTimeoutMs_, writeTimeoutMs_;
  std::vector<char> buf_;
  size_t pos_ = 0, end_ = 0;
};

}  // namespace

void FastServer::DropCurrentConnection() {
  // Only shuts the socket down; the connection loop still closes it. The client gets no response
  // on this connection.
  if (currentSocket >= 0) ::shutdown(currentSocket, SHUT_RDWR);
}

bool FastServer::ReadCurrentBody(char* data, size_t size) {
  // False when this thread is not serving a connection or the body cannot be read in full.
  return currentStream && currentStream->readExact(data, size);
}

// Serves up to keep_alive_max_count_ requests on one socket. It stops on a read error, an idle
// time-out, a request that closes the connection, or a stopping server, which shows as svr_sock_
// becoming invalid.
bool FastServer::process_and_close_socket(socket_t sock) {
  int one = 1;
  ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  BufferedSocketStream strm(sock, read_timeout_sec_, write_timeout_sec_);
  currentSocket = sock;
  currentStream = &strm;
  bool ret = false;
  for (size_t count = keep_alive_max_count_; count > 0 && svr_sock_ != INVALID_SOCKET; --count) {
    // Between requests, wait for the next one in short slices so that a stopping server is noticed.
    if (!strm.buffered()) {
      bool ready = false;
      // Waits in 100 ms slices; a 10 s keep-alive time-out gives up to 100 slices, each of which
      // also checks whether the server is stopping.
      for (time_t waited = 0; waited < keep_alive_timeout_sec_ * 1000 && svr_sock_ != INVALID_SOCKET; waited += 100) {
        pollfd p{sock, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
          ready = true;
          break;
        }
      }
      if (!ready) break;
    }
    bool connectionClosed = false;
    // count == 1 tells httplib that this is the last request allowed on the connection.
    ret = process_request(strm, count == 1, connectionClosed, nullptr);
    if (!ret || connectionClosed) break;
  }
  // Cleared before the pool thread takes another connection, so handlers never see a stale socket.
  currentSocket = -1;
  currentStream = nullptr;
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return ret;
}

HttpFront::HttpFront(Store& store, ServiceSettings& settings, ServerOptions options)
    : store_(store), settings_(settings), options_(options), service_(store, settings) {
  // A pool of 64 worker threads. Each connection occupies one thread for as long as it is kept
  // alive.
  http_.new_task_queue = [] { return new httplib::ThreadPool(64); };
  http_.set_keep_alive_max_count(1000000);
  http_.set_keep_alive_timeout(10);
  http_.set_read_timeout(60);
  http_.set_write_timeout(60);
  routes();
}

int HttpFront::Bind(int port) {
  // Listens on loopback only. Port 0 picks a free port; the port or -1 is returned and kept in
  // port_.
  if (port == 0) {
    port_ = http_.bind_to_any_port("127.0.0.1");
  } else {
    port_ = http_.bind_to_port("127.0.0.1", port) ? port : -1;
  }
  return port_;
}

void HttpFront::count(const std::string& name, int64_t by) {
  std::lock_guard lk(mu_);
  counters_[name] += by;
}

bool HttpFront::chaosDrops(const char* scope) {
  std::lock_guard lk(mu_);
  // Runs under mu_ because the random generator is shared. Scope "all" matches both routes, and a
  // rate of 1 or more drops every request.
  if (chaosRate_ <= 0) return false;
  if (chaosScope_ != "all" && chaosScope_ != scope) return false;
  return std::uniform_real_distribution<double>(0.0, 1.0)(chaosRng_) < chaosRate_;
}

std::optional<HttpFront::SoapFail> HttpFront::takeSoapFail(const std::string& op) {
  std::lock_guard lk(mu_);
  // Takes the first matching rule in insertion order, where "*" matches any operation. Its count
  // is decremented and the rule erased at zero. The returned copy was taken before the decrement.
  for (auto it = soapFails_.begin(); it != soapFails_.end(); ++it) {
    if (it->op != "*" && it->op != op) continue;
    SoapFail f = *it;
    if (--it->n <= 0) soapFails_.erase(it);
    return f;
  }
  return std::nullopt;
}

std::optional<HttpFront::UploadFail> HttpFront::takeUploadFail(std::optional<int64_t> fileId,
                                                              std::optional<int64_t> first) {
  std::lock_guard lk(mu_);
  // A rule's unset fileId or first matches anything, while a set value must match exactly. A post
  // without resumable fields passes nullopt, so it matches only rules that leave both unset.
  for (auto it = uploadFails_.begin(); it != uploadFails_.end(); ++it) {
    if (it->fileId && it->fileId != fileId) continue;
    if (it->first && it->first != first) continue;
    UploadFail f = *it;
    if (--it->n <= 0) uploadFails_.erase(it);
    return f;
  }
  return std::nullopt;
}

void HttpFront::drop() { FastServer::DropCurrentConnection(); }

void HttpFront::routes() {
  http_.Post(zd::build::kServicePath, [this](const httplib::Request& req, httplib::Response& res,
                                          const httplib::ContentReader& reader) { handleSoap(req, res, reader); });
  http_.Get(zd::build::kServicePath, [](const httplib::Request&, httplib::Response& res) {
    res.set_content(htmlPage("DesktopApp", "SOAP endpoint of the DesktopApp interface. Send requests by POST."),
                    "text/html");
  });
  // Upload bodies are parsed by MultipartReader rather than by httplib: its content type is moved
  // aside before routing so that the handler receives the raw body. The request object belongs
  // to the server's connection loop and is not const there; only this hook sees it as const.
  http_.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
    if (req.path == "/upload") {
      auto& r = const_cast<httplib::Request&>(req);
      // Any client-sent header with this name is removed first, so the handler reads only the type
      // moved here.
      r.headers.erase(kUploadContentType);
      const std::string type = r.get_header_value("Content-Type");
      r.headers.erase("Content-Type");
      r.headers.emplace("Content-Type", "application/octet-stream");
      r.headers.emplace(kUploadContentType, type);
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  http_.Post("/upload", [this](const httplib::Request& req, httplib::Response& res,
                               const httplib::ContentReader& reader) { handleUpload(req, res, reader); });

  // Each admin name is served on both GET and POST by the same handler.
  static const std::vector<std::string> admin = {"account", "right-upload", "version", "fail",     "upload-fail",
                                                 "chaos",   "reset-faults", "counters", "item",     "content",
                                                 "populate"};
  for (const auto& what : admin) {
    auto h = [this, what](const httplib::Request& req, httplib::Response& res) { handleAdmin(what, req, res); };
    http_.Get("/admin/" + what, h);
    http_.Post("/admin/" + what, h);
  }

  static const std::vector<std::pair<std::string, std::string>> pages = {
      {"/", "Welcome to Drennix. Sign in to manage your files."},
      {"/index.jsp", "Your account. Activate it to start uploading."},
      {"/registration.jsp", "Create a Drennix account."},
      {"/remindPassword.jsp", "Enter your e-mail address to receive your password."},
      {"/tutorial/", "How to use Drennix Zoroduzo."},
      {"/terms.jsp", "Terms of service."},
      {"/feedback.jsp", "Send us your feedback."},
      {"/zoroduzo", "Drennix Zoroduzo: the desktop uploader. Download the newest version here."},
  };
  for (const auto& [path, text] : pages) {
    // The page is rendered once at registration and captured by value.
    std::string body = htmlPage("Drennix", text);
    http_.Get(path, [body](const httplib::Request&, httplib::Response& res) { res.set_content(body, "text/html"); });
  }
  // Answers with a page naming the file and its size, not with the content; unfinished files and
  // folders give 404.
  http_.Get("/download", [this](const httplib::Request& req, httplib::Response& res) {
    auto id = req.has_param("id") ? parseInt(req.get_param_value("id")) : std::nullopt;
    auto item = id ? store_.GetItem(*id) : std::nullopt;
    if (!item || item->directory || !item->complete) {
      res.status = 404;
      res.set_content(htmlPage("Not found", "No such file."), "text/html");
      return;
    }
    res.set_content(htmlPage("Download", item->name + " (" + std::to_string(item->size) + " bytes)"), "text/html");
  });
}

void HttpFront::handleSoap(const httplib::Request& req, httplib::Response& res,
                           const httplib::ContentReader& reader) {
  // SOAP faults go out with HTTP 500 and an XML fault body.
  auto fault = [&](const std::string& msg) {
    res.status = 500;
    res.set_content(WriteFault("soapenv:Server.userException", msg), "text/xml; charset=utf-8");
  };
  std::string body;
  bool tooLarge = false;
  if (req.is_multipart_form_data()) {
    // The multipart body is read and discarded before the fault is sent, so the connection stays
    // in step for the next request.
    reader([](const httplib::MultipartFormData&) { return true; }, [](const char*, size_t) { return true; });
    return fault("Content-Type must be text/xml");
  }
  reader([&](const char* data, size_t n) {
    // Stops reading once the body would pass the limit. The rest stays unread, so the connection
    // is marked to close.
    if (body.size() + n > kMaxSoapBody) {
      tooLarge = true;
      return false;
    }
    body.append(data, n);
    return true;
  });
  if (tooLarge) {
    res.set_header("Connection", "close");
    return fault("The request is larger than " + std::to_string(kMaxSoapBody) + " bytes");
  }
  // Drops only after the whole body was read.
  if (chaosDrops("soap")) return drop();

  std::string op;
  std::optional<SoapCall> call;
  std::string parseError;
  try {
    const std::string contentType = req.get_header_value("Content-Type");
    if (contentType.rfind("text/xml", 0) != 0)
      throw Fault("Content-Type must be text/xml, received '" + contentType + "'");
    if (!req.has_header("SOAPAction")) throw Fault("The SOAPAction header is missing");
    // The operation name is used even when parsing threw. Whatever op ParseRequest set before
    // failing is still counted and can receive an injected failure.
    call = ParseRequest(body, OperationCatalogue(), zd::build::kInterfaceNamespace, op);
  } catch (const Fault& f) {
    parseError = f.what();
  }
  bool dropAfter = false;
  if (!op.empty()) {
    count("soap." + op);
    if (auto f = takeSoapFail(op)) {
      // delay sleeps and then runs the call normally; drop-after runs the call and then cuts the
      // connection. Any other kind answers here without running the operation.
      dropAfter = f->kind == "drop-after";
      if (f->kind == "fault") return fault("Injected fault of " + op);
      if (f->kind == "http500") {
        res.status = 500;
        return res.set_content("<error>Internal Server Error</error>", "text/xml");
      }
      if (f->kind == "http404") {
        res.status = 404;
        return res.set_content(htmlPage("Not Found", "The requested resource is not available."), "text/html");
      }
      if (f->kind == "html") return res.set_content(htmlPage("Maintenance", "Please try again later."), "text/html");
      if (f->kind == "drop") return drop();
      if (f->kind == "delay") std::this_thread::sleep_for(std::chrono::milliseconds(f->ms));
    }
  }
  // With a parse failure and no fault injected above, the parse error is returned as the fault.
  if (!call) return fault(parseError);
  try {
    WriteOptions wo{zd::build::kInterfaceNamespace, zd::build::kTypesNamespace, settings_.baseUrl + "/download?id=",
                    options_.multiRef};
    Result r = service_.Run(*call);
    if (dropAfter) return drop();  // done, but the answer is lost on the way back
    res.set_content(WriteResponse(call->op, r, wo), "text/xml; charset=utf-8");
  } catch (const Fault& f) {
    fault(f.what());
  } catch (const std::exception& e) {
    fault(std::string("Internal error: ") + e.what());
  }
}

void HttpFront::handleUpload(const httplib::Request& req, httplib::Response& res,
                             const httplib::ContentReader& reader) {
  count("upload.posts");
  auto refuse = [&](const std::string& why) {
    res.set_content(htmlPage("Upload refused", "Upload refused: " + why), "text/html");
  };
  // Reads the type the pre-routing hook moved aside, since the real Content-Type header now says
  // octet-stream.
  const auto boundary = MultipartReader::BoundaryOf(req.get_header_value(kUploadContentType));
  if (!boundary) {
    // The body is read and discarded before the 400, keeping the connection in step.
    reader([](const char*, size_t) { return true; });
    res.status = 400;
    return res.set_content(htmlPage("Bad request", "An upload must be a multipart/form-data post."), "text/html");
  }
  // The session key of the address names the account and, for whole-file posts, the folder.
  std::optional<std::pair<int64_t, int64_t>> session;
  // The session gives the account id (first) and, for whole-file posts, the target folder id
  // (second); an unknown key leaves it empty.
  if (req.has_param("sessionKey")) session = store_.Session(req.get_param_value("sessionKey"));

  // A body that fits in memory is read whole, straight from the socket into one buffer, and the
  // segment is referenced inside it: the bytes are copied once from the socket and once into
  // the stored file. Larger bodies stream through httplib's reader and a spool file.
  size_t bodyLength = 0;
  bool direct = false;
  // Direct reading needs a plain Content-Length of at most 16 MiB + 64 KiB, 16842752 bytes.
  // Chunked bodies and anything larger go through httplib's reader.
  if (req.get_header_value("Transfer-Encoding").empty()) {
    const auto length = parseInt(req.get_header_value("Content-Length"));
    direct = length && *length >= 0 && *length <= static_cast<int64_t>(kSpoolThreshold + kMaxBodyOverhead);
    if (direct) bodyLength = static_cast<size_t>(*length);
  }
  static thread_local std::unique_ptr<char[]> bodyBuffer;
  static thread_local size_t bodyCapacity = 0;
  // The per-thread body buffer only grows, to at least 1 MiB, and is reused by later posts on the
  // same thread.
  if (direct && bodyCapacity < bodyLength) {
    bodyCapacity = std::max(bodyLength, size_t{1} << 20);
    bodyBuffer.reset(new char[bodyCapacity]);
  }
  const char* body = direct ? bodyBuffer.get() : nullptr;
  Spool spool(store_.TempDir(), body, direct ? body + bodyLength : nullptr);
  std::map<std::string, std::string> fields;
  std::string current, fileName;
  int fileParts = 0;
  std::string malformed;
  // No post can carry more than the account's largest file; reading stops there.
  std::optional<Account> owner = session ? store_.GetAccount(session->first) : std::nullopt;
  // Without a known account the cap is 64 GiB.
  const int64_t maxPart = owner ? owner->maxFileSize : int64_t{64} << 30;
  MultipartReader multipart(
      *boundary,
      [&](const PartHeader& part) {
        // Each part header either starts the single FilePart or claims a new field name. A failure
        // sets malformed, and returning false stops the reader.
        current = part.name;
        if (current == "FilePart") {
          if (++fileParts > 1) malformed = "more than one FilePart";
          fileName = part.filename.value_or("");
        } else if (fields.count(current)) {
          malformed = "field '" + current + "' appears twice";
        } else if (fields.size() >= 16) {
          malformed = "too many fields";
        } else {
          // Inserts an empty value so that a repeated field is caught even when its first value
          // was empty.
          fields[current];
        }
        return malformed.empty();
      },
      [&](const char* data, size_t n) {
        if (current == "FilePart") {
          // Checked before storing, so a body over the account's per-file size stops as soon as it
          // crosses the limit.
          if (spool.size() + static_cast<int64_t>(n) > maxPart) {
            malformed = "FilePart is larger than the largest file allowed (" + std::to_string(maxPart) + " bytes)";
            return false;
          }
          if (!spool.add(data, n)) {
            malformed = "the segment cannot be stored";
            return false;
          }
          return true;
        }
        auto& v = fields[current];
        // Field values are capped at 256 bytes each.
        if (v.size() + n > 256) {
          malformed = "field '" + current + "' is too long";
          return false;
        }
        v.append(data, n);
        return true;
      });
  // The direct path reads the raw body from the socket itself and feeds it to the multipart reader
  // in one call. Otherwise httplib streams the body in chunks.
  bool ok = direct ? FastServer::ReadCurrentBody(bodyBuffer.get(), bodyLength) &&
                        multipart.Feed(bodyBuffer.get(), bodyLength)
                  : reader([&](const char* data, size_t n) { return multipart.Feed(data, n); });
  ok = ok && multipart.Finish();
  if (!ok) {
    // A message set by a callback takes precedence over the reader's own error.
    if (malformed.empty()) malformed = multipart.Error().empty() ? "the body cannot be read" : multipart.Error();
    res.status = 400;
    // The body may be only partly read, so the connection is closed after this answer.
    res.set_header("Connection", "close");
    return res.set_content(htmlPage("Bad request", "Malformed upload: " + malformed), "text/html");
  }
  if (chaosDrops("upload")) return drop();

  std::optional<int64_t> fileId, first;
  // Either field makes the post resumable. A missing one parses from an empty string to nullopt
  // and is refused below.
  const bool resumable = fields.count("resumableFileId") || fields.count("resumableFirstByte");
  if (resumable) {
    fileId = parseInt(fields["resumableFileId"]);
    first = parseInt(fields["resumableFirstByte"]);
  }
  // Injected failures apply before any validation, using the raw resumable values.
  if (auto f = takeUploadFail(fileId, first)) {
    if (f->kind == "drop") return drop();
    if (f->kind == "http500") {
      res.status = 500;
      return res.set_content(htmlPage("Internal Server Error", "The segment was not stored."), "text/html");
    }
    return refuse("injected refusal");
  }

  if (fileParts == 0) return refuse("the post holds no FilePart");
  if (!session) return refuse("unknown session key");
  const int64_t accountId = session->first;
  const int64_t len = spool.size();

  if (resumable) {
    if (!fileId || !first) return refuse("resumableFileId and resumableFirstByte must both be numbers");
    auto item = store_.GetItem(*fileId);
    if (!item || item->account != accountId || item->directory || item->complete)
      return refuse("no unfinished file " + fields["resumableFileId"]);
    // The segment must lie within the file. For a 100-byte file, first 60 with 50 bytes is refused
    // because 50 > 40, while first 100 with 0 bytes is allowed.
    if (*first < 0 || *first > item->size || len > item->size - *first)
      return refuse("bytes " + std::to_string(*first) + ".." + std::to_string(*first + len) +
                    " lie outside the file of " + std::to_string(item->size) + " bytes");
    // Opens the existing content file without creating or truncating it, so earlier segments are
    // kept.
    int fd = ::open(store_.ContentPath(item->id).c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return refuse("the file's storage is gone");
    bool written = spool.writeAt(fd, *first);
    ::close(fd);
    if (!written) return refuse("the segment cannot be written");
    // Records the written range, which MissingBytes checks when the upload is finished.
    store_.AddSegment(item->id, *first, len);
    // Hashed from memory while the bytes are at hand; a spooled segment is read back later.
    if (auto bytes = spool.memory())
      service_.Digests().Offer(item->id, *first, bytes->data(), len);
    else
      service_.Digests().Advance(item->id, *first);
  } else {
    // Whole-file posts keep only the last component of the client's file name, and it must pass
    // the name check.
    const std::string name = lastPathComponent(fileName);
    try {
      CheckItemName(name);
    } catch (const Fault& f) {
      return refuse(f.what());
    }
    auto folder = store_.GetItem(session->second);
    if (!folder || !folder->directory || folder->account != accountId) return refuse("the target folder is gone");
    if (!owner) return refuse("the account is gone");
    if (len > owner->maxFileSize) return refuse("the file exceeds the size limit per file");
    // Checked against the account read when the post began.
    if (len > owner->spaceLimit - store_.UsedSpace(accountId)) return refuse("not enough free space");
    // The item is created before its content is placed. If placing fails the item is deleted
    // again, so no complete file is left without content.
    int64_t id = store_.AddCompleteFile(accountId, folder->id, name, len);
    if (!spool.placeAs(store_.ContentPath(id))) {
      store_.DeleteTree(id);
      return refuse("the file cannot be stored");
    }
  }
  count("upload.accepted");
  count("upload.bytes", len);
  res.set_content(kSuccessPage, "text/html");
}

void HttpFront::handleAdmin(const std::string& what, const httplib::Request& req, httplib::Response& res) {
  // Only an IPv4 loopback caller is served; any other address gets 403.
  if (req.remote_addr != "127.0.0.1") {
    res.status = 403;
    return res.set_content("admin endpoints answer loopback callers only\n", "text/plain");
  }
  try {
    std::string out = "ok\n";
    if (what == "account") {
      AccountUpdate u;
      if (auto v = queryInt(req, "banned")) u.banned = *v != 0;
      if (auto v = queryInt(req, "active")) u.active = *v != 0;
      u.spaceLimit = queryInt(req, "spaceLimit");
      u.maxFileSize = queryInt(req, "maxFileSize");
      // The password goes through PasswordForm, so a value already in "md5:" form is stored
      // unchanged.
      Account a = store_.UpsertAccount(queryStr(req, "login"), PasswordForm(queryStr(req, "password")), u);
      out = "id=" + std::to_string(a.id) + "\ntopFolder=" + std::to_string(a.topFolder) + "\n";
    } else if (what == "right-upload") {
      // A missing value enables uploads; any non-zero number enables them and 0 disables them.
      settings_.rightUpload = queryInt(req, "value").value_or(1) != 0;
    } else if (what == "version") {
      auto v = queryInt(req, "value");
      if (!v) throw BadRequest("parameter value is missing");
      settings_.version = *v;
    } else if (what == "fail") {
      // op and kind are required; n defaults to 1 and ms to 0.
      SoapFail f{queryStr(req, "op"), queryInt(req, "n").value_or(1), queryStr(req, "kind"),
                 queryInt(req, "ms").value_or(0)};
      static const std::set<std::string> kinds = {"fault", "http500", "http404", "html", "drop",
                                                  "drop-after", "delay"};
      if (!kinds.count(f.kind)) throw BadRequest("unknown kind " + f.kind);
      std::lock_guard lk(mu_);
      soapFails_.push_back(f);
    } else if (what == "upload-fail") {
      UploadFail f{queryInt(req, "n").value_or(1), queryStr(req, "kind"), queryInt(req, "fileId"),
                   queryInt(req, "first")};
      if (f.kind != "refuse" && f.kind != "drop" && f.kind != "http500") throw BadRequest("unknown kind " + f.kind);
      std::lock_guard lk(mu_);
      uploadFails_.push_back(f);
    } else if (what == "chaos") {
      // strtod gives 0 for text that is not a number, which disables chaos.
      double rate = std::strtod(queryStr(req, "rate").c_str(), nullptr);
      std::string scope = req.has_param("scope") ? req.get_param_value("scope") : "all";
      if (scope != "upload" && scope != "soap" && scope != "all") throw BadRequest("unknown scope " + scope);
      std::lock_guard lk(mu_);
      chaosRate_ = rate;
      chaosScope_ = scope;
      // Reseeding makes the sequence of drops repeatable for a given seed, 0 by default.
      chaosRng_.seed(static_cast<uint64_t>(queryInt(req, "seed").value_or(0)));
    } else if (what == "reset-faults") {
      std::lock_guard lk(mu_);
      soapFails_.clear();
      uploadFails_.clear();
      chaosRate_ = 0;
    } else if (what == "counters") {
      std::lock_guard lk(mu_);
      out.clear();
      // Makes the three upload counters appear even at zero, and refreshes the read-back figure
      // from the digests on each call.
      for (const char* k : {"upload.posts", "upload.accepted", "upload.bytes"}) counters_[k];
      counters_["digest.readback.bytes"] = service_.Digests().ReadBackBytes();
      for (auto& [k, v] : counters_) out += k + "=" + std::to_string(v) + "\n";
    } else if (what == "item") {
      auto a = store_.FindAccount(queryStr(req, "login"));
      if (!a) throw BadRequest("no such account");
      std::string path = queryStr(req, "path");
      std::optional<Item> cur = store_.GetItem(a->topFolder);
      std::stringstream ss(path);
      std::string part;
      // Walks the path from the top folder. Empty segments are skipped, so "/a//b/" means a/b, and
      // a segment below a file ends the walk with 404.
      while (cur && std::getline(ss, part, '/')) {
        if (part.empty()) continue;
        cur = cur->directory ? store_.FindChild(a->id, cur->id, part, std::nullopt, true) : std::nullopt;
      }
      if (!cur) {
        res.status = 404;
        return res.set_content("no item at " + path + "\n", "text/plain");
      }
      out = "id=" + std::to_string(cur->id) + "\nsize=" + std::to_string(cur->size) +
            "\ndirectory=" + (cur->directory ? "1" : "0") + "\ncomplete=" + (cur->complete ? "1" : "0") + "\n";
    } else if (what == "content") {
      auto id = queryInt(req, "id");
      auto item = id ? store_.GetItem(*id) : std::nullopt;
      if (!item || item->directory) {
        res.status = 404;
        return res.set_content("no such file\n", "text/plain");
      }
      auto path = store_.ContentPath(item->id);
      std::error_code ec;
      auto size = std::filesystem::file_size(path, ec);
      if (ec) throw BadRequest("content cannot be read");
      // httplib calls the provider repeatedly. Each call opens the file and sends up to 1 MiB read
      // at the requested offset; a failed or empty read ends the response.
      res.set_content_provider(size, "application/octet-stream",
                               [path](size_t offset, size_t length, httplib::DataSink& sink) {
                                 int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                                 if (fd < 0) return false;
                                 std::vector<char> buf(std::min<size_t>(length, 1 << 20));
                                 ssize_t r = ::pread(fd, buf.data(), buf.size(), static_cast<off_t>(offset));
                                 ::close(fd);
                                 if (r <= 0) return false;
                                 sink.write(buf.data(), static_cast<size_t>(r));
                                 return true;
                               });
      return;
    } else if (what == "populate") {
      auto a = store_.FindAccount(queryStr(req, "login"));
      if (!a) throw BadRequest("no such account");
      store_.Populate(a->id, queryInt(req, "folders").value_or(0), queryInt(req, "files").value_or(0));
    }
    res.set_content(out, "text/plain");
  } catch (const BadRequest& e) {
    res.status = 400;
    res.set_content(std::string(e.what()) + "\n", "text/plain");
  } catch (const std::exception& e) {
    res.status = 400;
    res.set_content(std::string(e.what()) + "\n", "text/plain");
  }
}

}  // namespace refsvc
