#pragma once
// Starts the reference service (zoroduzo-refservice) on an ephemeral 127.0.0.1 port with a
// fresh data folder, for integration tests; stops it in the destructor.
#include <cstdint>
#include <string>
#include <vector>

namespace zd::test {

class RefService {
 public:
  // extraArgs are passed to the program (for example {"--href"}).
  explicit RefService(std::vector<std::string> extraArgs = {});
  ~RefService();
  RefService(const RefService&) = delete;
  RefService& operator=(const RefService&) = delete;

  int port() const { return port_; }
  std::string url() const;            // "http://127.0.0.1:PORT" (the service root)
  std::string endpoint() const;       // url() + "/servlet/services/DesktopApp"
  const std::string& dataDir() const { return dataDir_; }

  // POSTs `body` to the admin endpoint at `pathAndQuery` (e.g. "/admin/fail?op=getItems&n=2")
  // and returns the answer body; throws on a non-2xx status.
  std::string admin(const std::string& pathAndQuery, const std::string& body = "") const;

 private:
  int pid_ = -1;
  int port_ = 0;
  std::string dataDir_;
};

// The value of one of the service's counters ("soap.getItems", "upload.accepted"); 0 before its
// first count.
int64_t Counter(const RefService& rs, const std::string& name);

}  // namespace zd::test
