#pragma once
// A scripted HTTP/1.1 server on 127.0.0.1 for wire-level tests of HTTP clients: it records
// every request (head and body, byte for byte) and answers each with the next canned reply.
// Connections are kept open between requests, so tests can see connection reuse.
#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zd::test {

struct RecordedRequest {
  std::string head;  // request line and headers, up to and including the blank line
  std::string body;
  int connection = 0;  // 1 for the first accepted connection, 2 for the next, ...
  // The value of header `name` (case-insensitive), or "" when absent.
  std::string header(const std::string& name) const;
  bool hasHeader(const std::string& name) const;
};

class CannedHttpServer {
 public:
  // The reply that closes the connection without answering.
  static constexpr const char* kDrop = "<drop>";
  // The reply that never comes: the connection stays open and silent until the server ends.
  static constexpr const char* kHang = "<hang>";
  // Prefix of a reply whose head is sent at once and whose body then trickles out one byte
  // every 200 ms, until it is all sent or the server ends.
  static constexpr const char* kDrip = "<drip>";

  CannedHttpServer();
  ~CannedHttpServer();
  CannedHttpServer(const CannedHttpServer&) = delete;
  CannedHttpServer& operator=(const CannedHttpServer&) = delete;

  int port() const { return port_; }
  std::string url() const;  // "http://127.0.0.1:PORT"

  // Queues a raw reply (status line, headers, blank line, body) or kDrop. When the queue is
  // empty the server answers "500 No reply scripted".
  void reply(const std::string& raw);
  // A reply with Content-Length filled in.
  static std::string Reply(int status, const std::string& reason, const std::string& contentType,
                           const std::string& body, const std::string& extraHeaders = "");

  std::vector<RecordedRequest> requests() const;
  int connections() const { return connections_.load(); }

 private:
  void acceptLoop();
  void serve(int fd, int connection);
  std::string nextReply();

  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::deque<std::string> replies_;
  std::vector<RecordedRequest> requests_;
  std::vector<int> clientFds_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace zd::test
