#pragma once
// The DesktopApp operations with their semantics over the Store.
#include <atomic>
#include <string>
#include <vector>

#include "digests.h"
#include "soap.h"
#include "store.h"

namespace refsvc {

// The "md5:" form of a plain password: salt, then the UTF-8 password, MD5 in upper-case hex.
// A text already in that form is returned unchanged.
std::string PasswordForm(const std::string& plain);

// Operation catalogue with wire parameter names, in wire order.
const std::vector<OpSpec>& OperationCatalogue();

struct ServiceSettings {
  std::atomic<bool> rightUpload{true};
  std::atomic<int64_t> version{211};
  std::string baseUrl;  // "http://127.0.0.1:PORT"
};

class Service {
 public:
  Service(Store& store, ServiceSettings& settings) : store_(store), settings_(settings), digests_(store) {}
  // Runs one checked call; throws Fault for refusals.
  Result Run(const SoapCall& call);
  RunningDigests& Digests() { return digests_; }

 private:
  Account auth(const SoapCall& c);
  Item ownFolder(const Account& a, int64_t id);
  Item ownFile(const Account& a, int64_t id, bool complete);
  int64_t freeSpace(const Account& a);
  std::string paste(const Account& a, int64_t to, bool copy, const std::vector<int64_t>& files,
                    const std::vector<int64_t>& dirs);

  Store& store_;
  ServiceSettings& settings_;
  RunningDigests digests_;
  std::atomic<int64_t> nextDataCenter_{0};
};

}  // namespace refsvc
