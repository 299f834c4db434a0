#pragma once
// The SOAP 1.1 RPC/encoded wire format of the service: building a request document and
// reading an answer document. Pure functions of their input: no network, no shared state, so
// any thread may use them at once (libxml2 is initialised once by InitSoapLibraries()).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "service/desktop_app.h"

namespace zd {

inline constexpr const char* kSoapEnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr const char* kSoapEncodingNs = "http://schemas.xmlsoap.org/soap/encoding/";
inline constexpr const char* kXsdNs = "http://www.w3.org/2001/XMLSchema";
inline constexpr const char* kXsiNs = "http://www.w3.org/2001/XMLSchema-instance";

// A SOAP Fault answer. what() is the fault string; the other parts travel along.
class SoapFault : public ServiceError {
 public:
  SoapFault(const std::string& faultString, std::string code, std::string actor,
            std::string detailXml)
      : ServiceError(faultString),
        faultCode(std::move(code)),
        faultActor(std::move(actor)),
        detail(std::move(detailXml)) {}
  std::string faultCode, faultActor, detail;
};

// One argument of a call, in the value types that the operations send.
struct SoapArg {
  std::string name;  // wire name, exact letter case
  std::variant<std::string, int64_t, int32_t, bool, std::vector<int64_t>> value;
};

// Prepares libxml2 (and libcurl) for use from many threads. Idempotent; called by every entry
// point that needs it.
void InitSoapLibraries();

// The request body of operation `operation` in namespace `interfaceNs`, UTF-8.
// Throws ServiceError when a text argument is not valid UTF-8 or holds a character that XML
// cannot carry.
std::string BuildSoapRequest(const std::string& interfaceNs, const std::string& operation,
                             const std::vector<SoapArg>& args);

// A parsed and checked answer. The constructor parses the body (no DTD, no network, no
// external entities), checks the envelope, header entries and the body, and throws the
// failure of a Fault. The result accessors choose the result element and convert it; each
// throws ServiceError with the message of the failure it meets.
//
// Memory: the body is read in pieces by libxml2's push parser into a compact element tree
// of this class (names and attribute lists stored once, about 64 bytes per element), not
// into a libxml2 document, which costs about ten times the answer's size; a parse peaks at
// roughly twice the size of the body it reads.
class SoapAnswer {
 public:
  explicit SoapAnswer(std::string_view body);
  ~SoapAnswer();
  SoapAnswer(const SoapAnswer&) = delete;
  SoapAnswer& operator=(const SoapAnswer&) = delete;

  std::string stringResult();
  int64_t longResult();
  int32_t intResult();
  bool boolResult();
  ArrayOf_xsd_long longArrayResult();
  ArrayOf_tns1_AccountItem accountItemsResult();

  struct Tree;  // the element tree (soap_wire.cpp)
  using Node = uint32_t;  // an element of the tree; 0 is none

 private:
  Node resultElement();
  Node resolve(Node node);
  void indexIds(Node parent, std::unordered_map<std::string_view, Node>& map);

  std::string convertString(Node node);
  int64_t convertLong(Node node);
  int32_t convertInt(Node node);
  bool convertBool(Node node);
  bool convertAccountItem(Node node, AccountItem& item);

  std::unique_ptr<Tree> tree_;
  Node body_ = 0;
  Node response_ = 0;
  bool idsIndexed_ = false;
  std::unordered_map<std::string_view, Node> responseIds_, bodyIds_;
};

// True when `text` is a valid XML Schema dateTime (year, month, day, "T", hours, minutes,
// seconds, optional fraction, optional "Z" or signed hh:mm offset) naming a real date and time.
bool IsXsdDateTime(std::string_view text);

}  // namespace zd
