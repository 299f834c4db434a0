#pragma once
// The DesktopApp operations with their semantics over the Store.
#include <atomic>
#include <string>
#include <vector>

#include "soap.h"
#include "store.h"

namespace refsvc {

// The "md5:" form of a plain password: salt, then the UTF-8 password, MD5 in upper-case hex.
// A text already in that form is returned unchanged.
std::string PasswordForm(const std::string& plain);

// MD5 of a whole file as 32 upper-case hex digits; throws Fault when it cannot be read.
std::string Md5OfFileHex(const std::string& path);

// Operation catalogue with wire parameter names, in wire order.
const std::vector<OpSpec>& OperationCatalogue();

struct ServiceSettings {
  std::atomic<bool> rightUpload{true};
  std::atomic<int64_t> version{211};
  std::string baseUrl;  // "http://127.0.0.1:PORT"
};

class Service {
 public:
  Service(Store& store, ServiceSettings& settings) : store_(store), settings_(settings) {}
  // Runs one checked call; throws Fault for refusals.
  Result Run(const SoapCall& call);

 private:
  Account auth(const SoapCall& c);
  Item ownFolder(const Account& a, int64_t id);
  Item ownFile(const Account& a, int64_t id, bool complete);
  int64_t freeSpace(const Account& a);
  std::string paste(const Account& a, int64_t to, bool copy, const std::vector<int64_t>& files,
                    const std::vector<int64_t>& dirs);

  Store& store_;
  ServiceSettings& settings_;
  std::atomic<int64_t> nextDataCenter_{0};
};

}  // namespace refsvc
