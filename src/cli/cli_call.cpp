// zoroduzo-cli call OPERATION [NAME=VALUE...]
//
// Sends one service operation with the values given by wire parameter name and prints the
// typed result: the diagnostic tool for support. Values are taken exactly as given (the
// password too: no hashing); arrays are comma-separated lists. A failure's message goes to
// stderr and the exit code is non-zero.
#include <charconv>
#include <functional>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/cli_session.h"
#include "service/desktop_app.h"

namespace zd::cli {
namespace {

// Thrown for anything wrong with the command line itself; CmdCall catches it apart from other
// exceptions so that it ends with kExitUsage rather than kExitFailed.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text form each parameter takes on the command line; Longs is a comma-separated list of
// 64-bit integers.
enum class T { Str, Long, Int, Bool, Longs };

struct Param {
  const char* name;
  T type;
};

// True only when the whole string is one base-10 integer that fits in int64_t: "42" passes, while
// "", "42x", " 42" and a value past the range fail, because from_chars must both succeed and
// consume every character.
bool ParseLong(const std::string& s, int64_t& v) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// The values given on the command line, converted on request.
class Args {
 public:
  explicit Args(std::map<std::string, std::string> v) : values_(std::move(v)) {}
  // Every converter below reads its text through here, so a parameter missing from the map becomes
  // a UsageError naming it.
  const std::string& s(const char* name) const {
    auto it = values_.find(name);
    if (it == values_.end()) throw UsageError(std::string("missing parameter ") + name);
    return it->second;
  }
  int64_t l(const char* name) const {
    int64_t v;
    if (!ParseLong(s(name), v)) throw UsageError(std::string(name) + " must be a 64-bit integer");
    return v;
  }
  // Parsed as 64-bit first so that a value such as 3000000000 is caught by the range check instead
  // of wrapping on the cast.
  int32_t i(const char* name) const {
    int64_t v;
    if (!ParseLong(s(name), v) || v < INT32_MIN || v > INT32_MAX)
      throw UsageError(std::string(name) + " must be a 32-bit integer");
    return static_cast<int32_t>(v);
  }
  // Accepts only "true", "1", "false" and "0", case-sensitive; "True" or "yes" is a UsageError.
  bool b(const char* name) const {
    const std::string& t = s(name);
    if (t == "true" || t == "1") return true;
    if (t == "false" || t == "0") return false;
    throw UsageError(std::string(name) + " must be true or false");
  }
  // An empty value gives an empty list; any empty element is rejected, so "1,,2" and a trailing
  // comma in "1,2," fail.
  std::vector<int64_t> longs(const char* name) const {
    const std::string& t = s(name);
    std::vector<int64_t> out;
    if (t.empty()) return out;
    size_t start = 0;
    for (;;) {
      const size_t comma = t.find(',', start);
      int64_t v;
      // When no comma is left, comma is npos and comma - start still reaches past the end, so
      // substr takes the rest: for "5,7" the second pass reads "7".
      if (!ParseLong(t.substr(start, comma - start), v))
        throw UsageError(std::string(name) + " must be a comma-separated list of integers");
      out.push_back(v);
      if (comma == std::string::npos) return out;
      start = comma + 1;
    }
  }

 private:
  // Raw text keyed by wire parameter name; nothing is converted until one of the accessors asks.
  std::map<std::string, std::string> values_;
};

// Text fields on one line: tab, line breaks and backslash escaped.
std::string OneLine(const std::string& s) {
  // Backslash is escaped first in the chain, so a literal "\n" (backslash, n) comes out as "\\n"
  // and cannot be mistaken for an escaped line break.
  std::string out;
  for (char c : s) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

void Print(std::ostream& out, bool v) { out << (v ? "true" : "false") << "\n"; }
void Print(std::ostream& out, int64_t v) { out << v << "\n"; }
void Print(std::ostream& out, const std::string& v) { out << v << "\n"; }
// One line per item with tab-separated NAME=VALUE fields; name and downloadLink go through OneLine
// so that they cannot break the one-item-per-line layout, an absent date prints as nothing, and an
// empty array prints no lines.
void Print(std::ostream& out, const ArrayOf_tns1_AccountItem& items) {
  for (const auto& i : items)
    out << "date=" << (i.date ? *i.date : "") << "\tdirectory=" << (i.directory ? "true" : "false")
        << "\tdownloadLink=" << OneLine(i.downloadLink) << "\tid=" << i.id
        << "\tname=" << OneLine(i.name) << "\tparentId=" << i.parentId << "\tsize=" << i.size
        << "\n";
}

using Run = std::function<void(DesktopApp&, const Args&, std::ostream&)>;

// A named operation: params drive both the usage text and the checks in ReadValues, and run makes
// the actual call once every value has been checked.
struct Operation {
  const char* name;
  std::vector<Param> params;
  Run run;
};

// Shared by the operations that take an account's credentials; the text is passed to the service
// as typed.
constexpr Param kLogin{"login", T::Str}, kPassword{"password", T::Str};

// One entry per service operation: a table, longer than a function is otherwise allowed.
const std::vector<Operation>& Operations() {
  // Built once, on the first call, and then shared by ListOperations and CmdCall, whose Operation
  // pointer stays valid because the vector is never changed.
  static const std::vector<Operation> ops = {
      {"getFreeSpace",
       {kLogin, kPassword},
       [](DesktopApp& d, const Args& a, std::ostream& o) {
         Print(o, d.getFreeSpace(a.s("login"), a.s("password")));
       }},
      {"getItems",
       {kLogin, kPassword, {"dirID", T::Long}},
       [](DesktopApp& d, const Args& a, std::ostream& o) {
         Print(o, d.getItems(a.s("login"), a.s("password"), a.l("dirID")));
       }},
      {"hasRightUpload",
       {},
       [](DesktopApp& d, const Args&, std::ostream& o) { Print(o, d.hasRightUpload()); }},
      {"getSpaceLimit",
       {kLogin, kPassword},
       [](DesktopApp& d, const Args& a, std::ostream& o) {
         Print(o, d.getSpaceLimit(a.s("login"), a.s("password")));
       }},
      {"getMaxFileSize",
       {kLogin, kPassword},
       [](DesktopApp& d, const Args& a, std::ostream& o) {
         Print(o, d.getMaxFileSize(a.s("login"), a.s("password")));
       }},
      {"uploadCancelFile",
       {kLogin, kPassword, {"fileId", T::Long}},
       [](DesktopApp& d, const Args& a, std::ostream&) {
         // Operations with no result print nothing, so success shows only as exit code 0.
         d.uploadCancelFile(a.s("login"), a.s("password"), a.l("fileId"));
       }},
      {"getUploadFormUrl",
       {{"dataCenterID", T::Int}, {"sessionKey", T::Str}},
       [](DesktopApp& d, const Args& a, std::ostream& o) {
         Print(o, d.getUploadFormUrl(a.i("dataCenterID"), a.s("sessionKey")));
       }},
      {"isExistsLoginPassword",
       {kLogin, kPassword},
       [](DesktopApp& d, const Args& a, std::ostream& o) {
         Print(o, d.isExistsLoginPassword(a.s("login"), a.s("password")));
       }},
      {"uploadStartFile",
       {kLogin, kPassword, {"dirID", T::Long}, {"name", T::Str}, {"fullSize", T::Long}},
       [](DesktopApp& d, const Args& a, std::ostream& o) {
         Print(o, d.uploadStartFile(a.s("login"), a.s("password"), a.l("dirID"), a.s("name"),
                                    a.l("fullSize")));
       }},
      {"uploadStartedFileExists",
       {kLogin, kPassword, {"fileId", T::Long}},
       [](DesktopApp& d, const Args& a, std::ostream& o) {
         Print(o, d.uploadStartedFileExists(a.s("login"), a.s("password"), a.l("fileId")));
       }},
      {"uploadFinishFile",
       {kLogin, kPassword, {"fileId", T::Long}, {"md5", T::Str}},
       [](DesktopApp& d, const Args& a, std::ostream& o) {
         Print(o, d.uploadFinishFile(a.s("login"), a.s("password"), a.l("fileId"), a.s("md5")));
       }},
      {"createUploadSessionKey",
       {kLogin, kPassword, {"dirID", T::Long}},
       [](DesktopApp& d, const Args& a, std::ostream& o) {
         Print(o, d.createUploadSessionKey(a.s("login"), a.s("password"), a.l("dirID")));
       }},
      {"getNewFileDataCenter",
       {kLogin, kPassword},
       [](DesktopApp& d, const Args& a, std::ostream& o) {
         Print(o, d.getNewFileDataCenter(a.s("login"), a.s("password")));
       }},
      {"pasteFilesDirs",
       {kLogin,
        kPassword,
        {"toFolderId", T::Long},
        {"makeCopy", T::Bool},
        {"fileIds", T::Longs},
        {"dirIds", T::Longs}},
       [](DesktopApp& d, const Args& a, std::ostream& o) {
         Print(o, d.pasteFilesDirs(a.s("login"), a.s("password"), a.l("toFolderId"),
                                   a.b("makeCopy"), a.longs("fileIds"), a.longs("dirIds")));
       }},
      {"getAllFolders",
       {kLogin, kPassword},
       [](DesktopApp& d, const Args& a, std::ostream& o) {
         Print(o, d.getAllFolders(a.s("login"), a.s("password")));
       }},
      {"createNewFolder",
       {kLogin, kPassword, {"dirID", T::Long}, {"folderName", T::Str}},
       [](DesktopApp& d, const Args& a, std::ostream& o) {
         Print(o,
               d.createNewFolder(a.s("login"), a.s("password"), a.l("dirID"), a.s("folderName")));
       }},
      {"creatNewFolder",
       {kLogin, kPassword, {"dirID", T::Long}, {"folderName", T::Str}},
       [](DesktopApp& d, const Args& a, std::ostream& o) {
         Print(o, d.creatNewFolder(a.s("login"), a.s("password"), a.l("dirID"), a.s("folderName")));
       }},
      {"getCurrentZoroduzoVersion",
       {},
       [](DesktopApp& d, const Args&, std::ostream& o) {
         Print(o, d.getCurrentZoroduzoVersion());
       }},
      {"isAccountBanned",
       {kLogin, kPassword},
       [](DesktopApp& d, const Args& a, std::ostream& o) {
         Print(o, d.isAccountBanned(a.s("login"), a.s("password")));
       }},
      {"isAccountActive",
       {kLogin, kPassword},
       [](DesktopApp& d, const Args& a, std::ostream& o) {
         Print(o, d.isAccountActive(a.s("login"), a.s("password")));
       }},
      {"deleteFile",
       {kLogin, kPassword, {"fileID", T::Long}},
       [](DesktopApp& d, const Args& a, std::ostream&) {
         d.deleteFile(a.s("login"), a.s("password"), a.l("fileID"));
       }},
      {"deleteFolder",
       {kLogin, kPassword, {"dirID", T::Long}},
       [](DesktopApp& d, const Args& a, std::ostream&) {
         d.deleteFolder(a.s("login"), a.s("password"), a.l("dirID"));
       }},
      {"renameFile",
       {kLogin, kPassword, {"fileID", T::Long}, {"newName", T::Str}},
       [](DesktopApp& d, const Args& a, std::ostream&) {
         d.renameFile(a.s("login"), a.s("password"), a.l("fileID"), a.s("newName"));
       }},
      {"renameFolder",
       {kLogin, kPassword, {"dirID", T::Long}, {"newName", T::Str}},
       [](DesktopApp& d, const Args& a, std::ostream&) {
         d.renameFolder(a.s("login"), a.s("password"), a.l("dirID"), a.s("newName"));
       }},
  };
  return ops;
}

// For example, getItems gives "getItems login=TEXT password=TEXT dirID=INT64"; the fallback label
// covers T::Longs.
std::string Signature(const Operation& op) {
  std::string s = op.name;
  for (const auto& p : op.params)
    s += std::string(" ") + p.name + "=" +
         (p.type == T::Str    ? "TEXT"
          : p.type == T::Long ? "INT64"
          : p.type == T::Int  ? "INT32"
          : p.type == T::Bool ? "true|false"
                              : "ID,ID,...");
  return s;
}

void ListOperations(std::ostream& out) {
  // Printed to stderr by both callers, with a line for each operation in table order.
  out << "usage: zoroduzo-cli [--service URL] call OPERATION [NAME=VALUE...]\noperations:\n";
  for (const auto& op : Operations()) out << "  " << Signature(op) << "\n";
}

// Checks the NAME=VALUE words against the operation's parameters.
std::map<std::string, std::string> ReadValues(const Operation& op,
                                              const std::vector<std::string>& words) {
  std::map<std::string, std::string> values;
  for (const auto& w : words) {
    // Only the first '=' splits the word, so "password=a=b" gives the value "a=b", and "login="
    // gives an empty value, which Str parameters accept.
    const size_t eq = w.find('=');
    if (eq == std::string::npos || eq == 0)
      throw UsageError("expected NAME=VALUE, got \"" + w + "\"");
    const std::string name = w.substr(0, eq);
    bool known = false;
    // A linear scan of this operation's params; a name that belongs to a different operation is
    // still unknown here.
    for (const auto& p : op.params) known |= name == p.name;
    if (!known) throw UsageError("unknown parameter " + name + "; usage: " + Signature(op));
    // emplace reports false when the name is already in the map, which is how a repeated parameter
    // is caught.
    if (!values.emplace(name, w.substr(eq + 1)).second)
      throw UsageError("parameter " + name + " given twice");
  }
  // Runs only after every word has been read, so that an unknown or repeated name is reported
  // before a missing one.
  for (const auto& p : op.params)
    if (!values.count(p.name))
      throw UsageError(std::string("missing parameter ") + p.name + "; usage: " + Signature(op));
  return values;
}

int CmdCall(CliContext& ctx) {
  // With no operation named, the list of operations is the usage text.
  if (ctx.args.empty()) {
    ListOperations(std::cerr);
    return kExitUsage;
  }
  const Operation* op = nullptr;
  // Matched by exact, case-sensitive name.
  for (const auto& o : Operations())
    if (ctx.args[0] == o.name) op = &o;
  if (!op) {
    std::cerr << "unknown operation: " << ctx.args[0] << "\n";
    ListOperations(std::cerr);
    return kExitUsage;
  }
  std::map<std::string, std::string> values;
  try {
    values = ReadValues(*op, {ctx.args.begin() + 1, ctx.args.end()});
    // Convert every value before anything is sent.
    Args args(values);
    // Calls each typed converter and discards its result only to make it throw a UsageError now;
    // Str needs no check.
    for (const auto& p : op->params) {
      switch (p.type) {
        case T::Str:
          break;
        case T::Long:
          args.l(p.name);
          break;
        case T::Int:
          args.i(p.name);
          break;
        case T::Bool:
          args.b(p.name);
          break;
        case T::Longs:
          args.longs(p.name);
          break;
      }
    }
  } catch (const UsageError& e) {
    std::cerr << e.what() << "\n";
    return kExitUsage;
  }
  // The proxy of the user's options, pointed at --service.
  CliContext envCtx = ctx;
  // The copy loses the operation and its NAME=VALUE words, keeping the rest of the context for the
  // environment.
  envCtx.args.clear();
  auto env = MakeCliEnv(envCtx);
  try {
    // Args is rebuilt from the values that have already been checked, so the conversions inside
    // run cannot throw UsageError; whatever the proxy throws goes to the handler below.
    op->run(*env->proxy.get(), Args(values), std::cout);
  } catch (const std::exception& e) {
    // Any std::exception from the call, which includes service failures, goes to stderr and ends
    // with kExitFailed.
    std::cerr << e.what() << "\n";
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace

// Registers CmdCall under the "call" command name together with its one-line help.
ZD_CLI_COMMAND("call",
               "call OPERATION [NAME=VALUE...]  send one service operation, print its result",
               CmdCall);

}  // namespace zd::cli
