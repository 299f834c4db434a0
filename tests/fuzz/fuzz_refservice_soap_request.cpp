// The reference service's SOAP request reader, checked against the real operation catalogue.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "build_config.h"
#include "operations.h"
#include "soap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string opName;
  try {
    refsvc::ParseRequest(std::string_view(reinterpret_cast<const char*>(data), size),
                         refsvc::OperationCatalogue(), zd::build::kInterfaceNamespace, opName);
  } catch (const std::exception&) {
    // A fault answer.
  }
  return 0;
}
