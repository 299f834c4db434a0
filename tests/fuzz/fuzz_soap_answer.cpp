// A SOAP answer from the service, read with every result type the operations ask for.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "service/soap_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  for (int kind = 0; kind < 6; ++kind) {
    try {
      zd::SoapAnswer answer(body);
      switch (kind) {
        case 0: answer.stringResult(); break;
        case 1: answer.longResult(); break;
        case 2: answer.intResult(); break;
        case 3: answer.boolResult(); break;
        case 4: answer.longArrayResult(); break;
        case 5: answer.accountItemsResult(); break;
      }
    } catch (const zd::ServiceError&) {
      if (kind == 0) {
        // A failure of the parse or the envelope is the same for every result type.
        try {
          zd::SoapAnswer again(body);
        } catch (const zd::ServiceError&) {
          return 0;
        }
      }
    }
  }
  return 0;
}
