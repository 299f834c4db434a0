#pragma once
// HTTP side of the reference service: the SOAP endpoint, the upload address, the admin API with
// fault injection and counters, and the web pages. All handlers run on httplib's worker pool.
#include <httplib.h>

#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "operations.h"
#include "store.h"

namespace refsvc {

struct ServerOptions {
  bool multiRef = false;  // array answers in the href/id form
};

// httplib's server with its own connection loop: requests are read through a socket stream with
// a large receive buffer (one recv per 256 KiB instead of a poll and a recv per 4 KiB), which
// keeps the upload address fast, and the socket of the request being handled is known to the
// handler's thread so that fault injection can close it without an answer.
class FastServer : public httplib::Server {
 public:
  // Shuts down the connection of the request that the calling handler thread is serving.
  static void DropCurrentConnection();
  // Reads exactly `size` bytes of the body of the request that the calling handler thread is
  // serving, straight from its connection (httplib's reader takes 4 KiB at a time). The handler
  // must then not use httplib's reader. False when the connection ends first.
  static bool ReadCurrentBody(char* data, size_t size);

 private:
  bool process_and_close_socket(socket_t sock) override;
};

class HttpFront {
 public:
  HttpFront(Store& store, ServiceSettings& settings, ServerOptions options);
  // Binds 127.0.0.1:port (0 = any free port); returns the port or -1.
  int Bind(int port);
  void Listen() { http_.listen_after_bind(); }
  void Stop() { http_.stop(); }

 private:
  struct SoapFail {
    std::string op;
    int64_t n;
    std::string kind;
    int64_t ms;
  };
  struct UploadFail {
    int64_t n;
    std::string kind;
    std::optional<int64_t> fileId, first;
  };

  void routes();
  void handleSoap(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader);
  void handleUpload(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader);
  void handleAdmin(const std::string& what, const httplib::Request& req, httplib::Response& res);
  std::optional<SoapFail> takeSoapFail(const std::string& op);
  std::optional<UploadFail> takeUploadFail(std::optional<int64_t> fileId, std::optional<int64_t> first);
  bool chaosDrops(const char* scope);
  void count(const std::string& name, int64_t by = 1);
  void drop();

  Store& store_;
  ServiceSettings& settings_;
  ServerOptions options_;
  Service service_;
  FastServer http_;
  int port_ = 0;

  std::mutex mu_;  // guards everything below
  std::vector<SoapFail> soapFails_;
  std::vector<UploadFail> uploadFails_;
  double chaosRate_ = 0;
  std::string chaosScope_;
  std::mt19937_64 chaosRng_;
  std::map<std::string, int64_t> counters_;
};

}  // namespace refsvc
