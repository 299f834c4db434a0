#pragma once
// The service's side of the SOAP 1.1 RPC/encoded exchange: reading and checking a request
// (envelope, method namespace, parameter names, order and xsi:type) and writing answers and
// faults. Independent of the client's SOAP code by design: each side checks the other.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "store.h"

namespace refsvc {

enum class PType { String, Long, Int, Boolean, LongArray, StringArray };

struct ParamSpec {
  const char* name;
  PType type;
};

struct OpSpec {
  std::string name;
  std::vector<ParamSpec> params;
};

using Value = std::variant<std::string, int64_t, bool, std::vector<int64_t>, std::vector<std::string>>;

struct SoapCall {
  std::string op;
  std::vector<Value> args;  // in the order of the operation's parameters

  const std::string& str(size_t i) const { return std::get<std::string>(args.at(i)); }
  int64_t num(size_t i) const { return std::get<int64_t>(args.at(i)); }
  bool flag(size_t i) const { return std::get<bool>(args.at(i)); }
  const std::vector<int64_t>& ids(size_t i) const { return std::get<std::vector<int64_t>>(args.at(i)); }
};

// Parses and checks a request against `ops`. Throws Fault naming the problem; `opName` gets the
// method element's name as soon as it is known (also when a later check fails).
SoapCall ParseRequest(std::string_view body, const std::vector<OpSpec>& ops, const std::string& interfaceNs,
                      std::string& opName);

struct UploadStatusResult {};
struct NoResult {};
using Result = std::variant<NoResult, std::string, int64_t, bool, std::vector<Item>, UploadStatusResult>;

struct WriteOptions {
  std::string interfaceNs;
  std::string typesNs;
  std::string linkPrefix;  // download link of item ID = linkPrefix + ID
  bool multiRef = false;   // arrays of items as href/id references
};

std::string WriteResponse(const std::string& op, const Result& result, const WriteOptions& opts);
std::string WriteFault(const std::string& code, const std::string& message);

// Escapes text for XML character data and attribute values.
void AppendEscaped(std::string& out, std::string_view text);

}  // namespace refsvc
