/*
 * Implements the scripted loopback server. The constructor binds a free port and starts an accept
 * thread, and each accepted connection gets its own thread. That thread reads requests from a
 * buffer kept for the whole connection, records each one and writes the next queued reply. The
 * reply queue, the recorded requests, the client sockets and the threads are shared under
 * `mutex_`, and every loop checks `stopping_`. The destructor must stop the listener and join the
 * acceptor before it touches the client list.
 */
#include "support/canned_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace zd::test {
namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

bool SendAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// Searches a lowercased copy for "\r\n" + name + ":", so only the start of a header line can
// match, never the request line. The offsets from the copy are applied to the original `head`,
// which has the same length, so the value keeps its case. For example, "...\r\nContent-Length:
// 5\r\n\r\n" with "content-length" gives "5".
std::string RecordedRequest::header(const std::string& name) const {
  const std::string h = Lower(head);
  const std::string key = "\r\n" + Lower(name) + ":";
  const size_t p = h.find(key);
  if (p == std::string::npos) return {};
  size_t b = p + key.size();
  const size_t e = head.find("\r\n", b);
  while (b < e && head[b] == ' ') ++b;
  return head.substr(b, e - b);
}

// Does the same search as `header`, without taking the value out.
bool RecordedRequest::hasHeader(const std::string& name) const {
  return Lower(head).find("\r\n" + Lower(name) + ":") != std::string::npos;
}

CannedHttpServer::CannedHttpServer() {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, and `getsockname` reads it back into `addr`.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listenFd_, 16) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("cannot open the canned HTTP server");
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

CannedHttpServer::~CannedHttpServer() {
  stopping_ = true;
  ::shutdown(listenFd_, SHUT_RDWR);
  acceptor_.join();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Shutting down the client sockets makes a blocked `recv` return, so each serving thread ends.
    // The threads are joined before the sockets are closed, so no thread uses a closed descriptor.
    for (int fd : clientFds_) ::shutdown(fd, SHUT_RDWR);
  }
  for (auto& t : threads_) t.join();
  for (int fd : clientFds_) ::close(fd);
  ::close(listenFd_);
}

std::string CannedHttpServer::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void CannedHttpServer::reply(const std::string& raw) {
  std::lock_guard<std::mutex> lock(mutex_);
  replies_.push_back(raw);
}

// Each entry in `extraHeaders` must already end in "\r\n", because the text is inserted unchanged.
// Reply(200, "OK", "text/plain", "hi") gives "HTTP/1.1 200 OK\r\nContent-Type:
// text/plain\r\nContent-Length: 2\r\n\r\nhi".
std::string CannedHttpServer::Reply(int status, const std::string& reason,
                                    const std::string& contentType, const std::string& body,
                                    const std::string& extraHeaders) {
  std::string r =
      "HTTP/1.1 " + std::to_string(status) + (reason.empty() ? "" : " " + reason) + "\r\n";
  if (!contentType.empty()) r += "Content-Type: " + contentType + "\r\n";
  r += extraHeaders;
  r += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  return r;
}

std::vector<RecordedRequest> CannedHttpServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

// Replies are handed out in the order requests arrive, across all connections.
std::string CannedHttpServer::nextReply() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (replies_.empty()) return Reply(500, "No reply scripted", "text/plain", "");
  std::string r = replies_.front();
  replies_.pop_front();
  return r;
}

void CannedHttpServer::acceptLoop() {
  while (!stopping_) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (stopping_) return;
      continue;
    }
    // Connection numbers count from 1, in the order connections are accepted.
    const int n = ++connections_;
    std::lock_guard<std::mutex> lock(mutex_);
    clientFds_.push_back(fd);
    threads_.emplace_back([this, fd, n] { serve(fd, n); });
  }
}

void CannedHttpServer::serve(int fd, int connection) {
  // `buf` outlives one request, so bytes of a following request that arrived early stay for the
  // next pass.
  std::string buf;
  char chunk[65536];
  for (;;) {
    size_t headEnd;
    while ((headEnd = buf.find("\r\n\r\n")) == std::string::npos) {
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return;
      buf.append(chunk, static_cast<size_t>(n));
    }
    RecordedRequest req;
    req.head = buf.substr(0, headEnd + 4);
    req.connection = connection;
    const std::string lenText = req.header("Content-Length");
    // A request without Content-Length is taken to have an empty body.
    const size_t length = lenText.empty() ? 0 : std::stoul(lenText);
    while (buf.size() < headEnd + 4 + length) {
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return;
      buf.append(chunk, static_cast<size_t>(n));
    }
    req.body = buf.substr(headEnd + 4, length);
    buf.erase(0, headEnd + 4 + length);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // The request is recorded before its reply is chosen, so tests see it even when the reply is
      // kDrop or kHang.
      requests_.push_back(req);
    }
    const std::string r = nextReply();
    if (r == kHang) {
      while (!stopping_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return;
    }
    // After the last byte is sent the connection stays open for the next request.
    if (r.rfind(kDrip, 0) == 0) {
      const std::string raw = r.substr(std::string(kDrip).size());
      const size_t bodyAt = raw.find("\r\n\r\n") + 4;
      bool ok = SendAll(fd, raw.substr(0, bodyAt));
      for (size_t i = bodyAt; ok && i < raw.size() && !stopping_; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ok = SendAll(fd, raw.substr(i, 1));
      }
      if (!ok || stopping_) return;
      continue;
    }
    // The descriptor itself is closed only by the destructor.
    if (r == kDrop || !SendAll(fd, r)) {
      ::shutdown(fd, SHUT_RDWR);
      return;
    }
  }
}

}  // namespace zd::test
