/*
 * Parses SOAP 1.1 RPC-encoded requests with libxml2 into a SoapCall, and writes responses and
 * faults as hand-built strings. ParseRequest checks the envelope, picks the operation from the
 * given OpSpec list and reads each parameter in declared order through readParam, which enforces
 * the xsi:type, nil and array rules. Each rejection is a thrown Fault whose text describes the
 * problem. WriteResponse and WriteFault never build a tree: they append literal markup, passing
 * text through AppendEscaped, and WriteResponse switches on the Result variant to choose the shape
 * of the return element.
 */
#include "soap.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <charconv>
#include <cstring>
#include <memory>

namespace refsvc {

namespace {

constexpr const char* kEnvNs = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr const char* kEncNs = "http://schemas.xmlsoap.org/soap/encoding/";
constexpr const char* kXsdNs = "http://www.w3.org/2001/XMLSchema";
constexpr const char* kXsiNs = "http://www.w3.org/2001/XMLSchema-instance";

// Deleter that lets unique_ptr free the parsed document on every exit path, including the Faults
// thrown during validation.
struct DocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

// libxml2 uses unsigned xmlChar for strings; these casts convert between xmlChar and char without
// copying.
const char* S(const xmlChar* s) { return reinterpret_cast<const char*>(s); }
const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

// Elements without a namespace have a null ns, so they never match any uri.
bool nsIs(const xmlNode* n, const char* uri) {
  return n->ns && n->ns->href && std::strcmp(S(n->ns->href), uri) == 0;
}

std::string nsOf(const xmlNode* n) { return n->ns && n->ns->href ? S(n->ns->href) : ""; }

// Skips text, comment and other non-element nodes from n onward. Callers pass next to continue a
// walk, so whitespace between elements is ignored.
xmlNode* firstElement(xmlNode* n) {
  for (; n; n = n->next)
    if (n->type == XML_ELEMENT_NODE) return n;
  return nullptr;
}

// Reads an attribute in namespace ns. A missing attribute and an empty one both give "". The
// libxml2 buffer is copied and then freed.
std::string attr(xmlNode* n, const char* name, const char* ns) {
  xmlChar* v = xmlGetNsProp(n, X(name), X(ns));
  if (!v) return {};
  std::string s = S(v);
  xmlFree(v);
  return s;
}

// xmlNodeGetContent joins all descendant text, so a parameter that holds nested elements yields
// their concatenated text.
std::string textOf(xmlNode* n) {
  xmlChar* c = xmlNodeGetContent(n);
  if (!c) return {};
  std::string s = S(c);
  xmlFree(c);
  return s;
}

// Resolves a QName value ("xsd:long") in the scope of `n` to {namespace, local name}.
std::pair<std::string, std::string> resolveQName(xmlNode* n, const std::string& qname) {
  // With no colon the prefix is empty, and the default namespace in scope is looked up with a null
  // prefix. Example: "xsd:long" gives prefix "xsd" and local "long". An undeclared prefix resolves
  // to namespace "", which fails the caller's comparison.
  auto colon = qname.find(':');
  std::string prefix = colon == std::string::npos ? "" : qname.substr(0, colon);
  std::string local = colon == std::string::npos ? qname : qname.substr(colon + 1);
  xmlNs* ns = xmlSearchNs(n->doc, n, prefix.empty() ? nullptr : X(prefix.c_str()));
  return {ns && ns->href ? S(ns->href) : "", local};
}

// A string of only whitespace yields "", because b is npos.
std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// Parses an integer; with int32 set the value must also fit the xsd:int range. from_chars skips no
// whitespace, hence the trim, and p must reach the end, so "12abc" is rejected. The fault message
// quotes the untrimmed text.
int64_t parseLong(const std::string& text, const std::string& what, bool int32) {
  std::string t = trim(text);
  int64_t v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || ec != std::errc() || p != t.data() + t.size() ||
      (int32 && (v < INT32_MIN || v > INT32_MAX)))
    throw Fault(what + " is not a valid " + (int32 ? "xsd:int" : "xsd:long") + ": '" + text + "'");
  return v;
}

// These names appear in fault messages. With their four-character prefix removed, readParam also
// uses them as the expected local name.
const char* typeName(PType t) {
  switch (t) {
    case PType::String: return "xsd:string";
    case PType::Long: return "xsd:long";
    case PType::Int: return "xsd:int";
    case PType::Boolean: return "xsd:boolean";
    case PType::LongArray:
    case PType::StringArray: return "SOAP-ENC:Array";
  }
  return "?";
}

// Validates one parameter element against its spec and converts it to a Value. The checks run in
// order: namespace, xsi:type, nil, then content.
Value readParam(xmlNode* n, const ParamSpec& spec, const std::string& op) {
  const std::string what = "Parameter '" + std::string(spec.name) + "' of " + op;
  if (n->ns) throw Fault(what + " must not be in a namespace (found '" + nsOf(n) + "')");
  const std::string xsiType = attr(n, "type", kXsiNs);
  if (xsiType.empty()) throw Fault(what + " has no xsi:type (expected " + typeName(spec.type) + ")");
  auto [tns, tlocal] = resolveQName(n, xsiType);
  const bool isArray = spec.type == PType::LongArray || spec.type == PType::StringArray;
  // For scalars the "xsd:" prefix is dropped, so Long gives "long", which must equal the local
  // part of the resolved xsi:type. Arrays must be Array in the SOAP encoding namespace.
  const std::string want = isArray ? "Array" : std::string(typeName(spec.type)).substr(4);
  if (tns != (isArray ? kEncNs : kXsdNs) || tlocal != want)
    throw Fault(what + " has xsi:type '" + xsiType + "', expected " + typeName(spec.type));
  const std::string nil = attr(n, "nil", kXsiNs);
  // Only string parameters accept nil, and they become an empty string, the same as an empty
  // element.
  if (nil == "true" || nil == "1") {
    if (spec.type == PType::String) return std::string();
    throw Fault(what + " must not be nil");
  }
  switch (spec.type) {
    case PType::String: return textOf(n);
    case PType::Long: return parseLong(textOf(n), what, false);
    case PType::Int: return parseLong(textOf(n), what, true);
    case PType::Boolean: {
      std::string t = trim(textOf(n));
      if (t == "true" || t == "1") return true;
      if (t == "false" || t == "0") return false;
      throw Fault(what + " is not a valid xsd:boolean: '" + t + "'");
    }
    case PType::LongArray:
    case PType::StringArray: {
      const bool longs = spec.type == PType::LongArray;
      const std::string arrayType = attr(n, "arrayType", kEncNs);
      if (arrayType.empty()) throw Fault(what + " has no SOAP-ENC:arrayType");
      // arrayType must look like "xsd:long[3]": it needs a '[' and must end with ']'.
      auto bracket = arrayType.find('[');
      if (bracket == std::string::npos || arrayType.back() != ']')
        throw Fault(what + " has a malformed SOAP-ENC:arrayType '" + arrayType + "'");
      auto [ens, elocal] = resolveQName(n, arrayType.substr(0, bracket));
      if (ens != kXsdNs || elocal != (longs ? "long" : "string"))
        throw Fault(what + " has SOAP-ENC:arrayType '" + arrayType + "', expected " +
                    (longs ? "xsd:long[n]" : "xsd:string[n]"));
      // Takes the text between the brackets. For "xsd:long[3]", bracket is 8 and size is 11, so
      // substr(9, 1) gives "3". Empty brackets or a multi-dimension form fail in parseLong.
      int64_t declared = parseLong(arrayType.substr(bracket + 1, arrayType.size() - bracket - 2),
                                   what + " array length", false);
      std::vector<int64_t> nums;
      std::vector<std::string> strs;
      int64_t count = 0;
      // count grows by one per child element, so it is the item index in messages and the total
      // after the loop. Item element names are not checked.
      for (xmlNode* c = firstElement(n->children); c; c = firstElement(c->next), ++count) {
        const std::string itemWhat = what + " item " + std::to_string(count);
        const std::string itemType = attr(c, "type", kXsiNs);
        // Items may omit xsi:type; if one is present it must match the array's element type.
        if (!itemType.empty()) {
          auto [ins, ilocal] = resolveQName(c, itemType);
          if (ins != kXsdNs || ilocal != (longs ? "long" : "string"))
            throw Fault(itemWhat + " has xsi:type '" + itemType + "'");
        }
        if (longs)
          nums.push_back(parseLong(textOf(c), itemWhat, false));
        else
          strs.push_back(textOf(c));
      }
      // The declared length is checked only after every item is parsed, so a bad item is reported
      // before a length mismatch.
      if (count != declared)
        throw Fault(what + " declares " + std::to_string(declared) + " items but holds " + std::to_string(count));
      if (longs) return nums;
      return strs;
    }
  }
  // Reached only if spec.type holds a value outside the enum cases listed in the switch.
  throw Fault(what + ": unsupported type");
}

}  // namespace

// opName is written as soon as the operation element is found, so it already names the operation
// when a later check throws.
SoapCall ParseRequest(std::string_view body, const std::vector<OpSpec>& ops, const std::string& interfaceNs,
                      std::string& opName) {
  // No network, no DTD loading, no entity substitution: requests are plain SOAP documents.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  std::unique_ptr<xmlDoc, DocFree> doc(
      xmlReadMemory(body.data(), static_cast<int>(body.size()), "request.xml", nullptr, options));
  if (!doc) {
    const xmlError* e = xmlGetLastError();
    std::string msg = e && e->message ? trim(e->message) : "unknown error";
    throw Fault("The request is not well-formed XML: " + msg);
  }
  // A DOCTYPE is rejected after parsing, whether it has an internal or an external subset.
  if (doc->intSubset || doc->extSubset) throw Fault("The request must not contain a document type declaration");
  xmlNode* root = xmlDocGetRootElement(doc.get());
  if (!root || std::strcmp(S(root->name), "Envelope") != 0 || !nsIs(root, kEnvNs))
    throw Fault(std::string("The request's root element must be Envelope in namespace ") + kEnvNs);
  xmlNode* bodyEl = nullptr;
  // Envelope children must be in the envelope namespace and be Header or Body. Several Header
  // elements are each accepted.
  for (xmlNode* c = firstElement(root->children); c; c = firstElement(c->next)) {
    if (!nsIs(c, kEnvNs)) throw Fault("Unexpected element '" + std::string(S(c->name)) + "' in the Envelope");
    if (std::strcmp(S(c->name), "Header") == 0) {
      for (xmlNode* h = firstElement(c->children); h; h = firstElement(h->next)) {
        // Header entries are not processed, so any entry that demands understanding is refused and
        // the rest are ignored.
        std::string mu = attr(h, "mustUnderstand", kEnvNs);
        if (mu == "1" || mu == "true")
          throw Fault("Header entry '" + std::string(S(h->name)) + "' must be understood but is not known");
      }
    } else if (std::strcmp(S(c->name), "Body") == 0) {
      if (bodyEl) throw Fault("The Envelope holds more than one Body");
      bodyEl = c;
    } else {
      throw Fault("Unexpected element '" + std::string(S(c->name)) + "' in the Envelope");
    }
  }
  if (!bodyEl) throw Fault("The Envelope has no Body");
  xmlNode* method = firstElement(bodyEl->children);
  if (!method) throw Fault("The Body holds no operation");
  opName = S(method->name);
  // Only the first element of the Body is the call; any further element is refused.
  if (firstElement(method->next)) throw Fault("The Body holds more than one element");
  if (!nsIs(method, interfaceNs.c_str()))
    throw Fault("Operation '" + opName + "' is in namespace '" + nsOf(method) + "', expected '" + interfaceNs + "'");
  const OpSpec* spec = nullptr;
  // The loop has no break, so if ops holds duplicate names the last one wins.
  for (auto& o : ops)
    if (o.name == opName) spec = &o;
  if (!spec) throw Fault("No such operation: '" + opName + "'");

  std::vector<xmlNode*> children;
  for (xmlNode* c = firstElement(method->children); c; c = firstElement(c->next)) children.push_back(c);
  SoapCall call;
  call.op = opName;
  // Parameters are matched by position against the spec order, and names must match exactly.
  for (size_t i = 0; i < spec->params.size(); ++i) {
    const ParamSpec& p = spec->params[i];
    if (i >= children.size())
      throw Fault("Parameter '" + std::string(p.name) + "' of " + opName + " is missing");
    // On a name mismatch, a look-ahead picks the message. If the expected name appears later, the
    // parameter is out of order; otherwise the found element is unexpected. Example: spec (a, b),
    // request (b, a): at i=0 'b' differs and 'a' is found at k=1, so "'a' is out of order".
    if (std::strcmp(S(children[i]->name), p.name) != 0) {
      bool later = false;
      for (size_t k = i + 1; k < children.size(); ++k) later |= std::strcmp(S(children[k]->name), p.name) == 0;
      if (later)
        throw Fault("Parameter '" + std::string(p.name) + "' of " + opName + " is out of order");
      throw Fault("Unexpected parameter '" + std::string(S(children[i]->name)) + "' of " + opName +
                  " where '" + p.name + "' was expected");
    }
    call.args.push_back(readParam(children[i], p, opName));
  }
  // Once every declared parameter has matched, a surplus trailing element is reported by the name
  // of the first extra one.
  if (children.size() > spec->params.size())
    throw Fault("Unexpected parameter '" + std::string(S(children[spec->params.size()]->name)) + "' of " +
                opName);
  return call;
}

// Copies each run of unchanged text in one append and emits an entity for each special character.
// A carriage return goes out as a character reference because a receiving XML parser would
// normalize a literal one to a line feed. Apostrophes are left as they are; here the output only
// goes into element text and double-quoted attributes.
void AppendEscaped(std::string& out, std::string_view text) {
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char* rep = nullptr;
    switch (text[i]) {
      case '&': rep = "&amp;"; break;
      case '<': rep = "&lt;"; break;
      case '>': rep = "&gt;"; break;
      case '"': rep = "&quot;"; break;
      case '\r': rep = "&#13;"; break;
      default: continue;
    }
    out.append(text.data() + start, i - start);
    out.append(rep);
    start = i + 1;
  }
  out.append(text.data() + start, text.size() - start);
}

namespace {

// 24 bytes hold any int64 in decimal, which needs at most 20 characters including the sign.
void appendLong(std::string& out, int64_t v) {
  char buf[24];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, p);
}

// Writes the AccountItem child elements in a fixed order. downloadLink is linkPrefix followed by
// the id, so prefix "P" and id 42 give "P42".
void appendItemFields(std::string& out, const Item& it, const WriteOptions& o) {
  out += "<date xsi:type=\"xsd:dateTime\">";
  out += it.date;
  out += "</date><directory xsi:type=\"xsd:boolean\">";
  out += it.directory ? "true" : "false";
  out += "</directory><downloadLink xsi:type=\"xsd:string\">";
  AppendEscaped(out, o.linkPrefix);
  appendLong(out, it.id);
  out += "</downloadLink><id xsi:type=\"xsd:long\">";
  appendLong(out, it.id);
  out += "</id><name xsi:type=\"xsd:string\">";
  AppendEscaped(out, it.name);
  out += "</name><parentId xsi:type=\"xsd:long\">";
  appendLong(out, it.parent);
  out += "</parentId><size xsi:type=\"xsd:long\">";
  appendLong(out, it.size);
  out += "</size>";
}

}  // namespace

// Builds the whole envelope in one string. multiRefs collects out-of-line items, which must follow
// the Response element but stay inside Body.
std::string WriteResponse(const std::string& op, const Result& result, const WriteOptions& o) {
  std::string out;
  std::string multiRefs;
  out.reserve(1024);
  out +=
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soapenv:Envelope"
      " xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\""
      " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
      " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><soapenv:Body><ns1:";
  out += op;
  out += "Response soapenv:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\" xmlns:ns1=\"";
  AppendEscaped(out, o.interfaceNs);
  out += "\">";
  const std::string ret = op + "Return";
  std::visit(
      [&](auto&& v) {
        using T = std::decay_t<decltype(v)>;
        // NoResult leaves the Response element empty.
        if constexpr (std::is_same_v<T, NoResult>) {
        } else if constexpr (std::is_same_v<T, std::string>) {
          out += "<" + ret + " xsi:type=\"xsd:string\">";
          AppendEscaped(out, v);
          out += "</" + ret + ">";
        } else if constexpr (std::is_same_v<T, int64_t>) {
          out += "<" + ret + " xsi:type=\"xsd:long\">";
          appendLong(out, v);
          out += "</" + ret + ">";
        } else if constexpr (std::is_same_v<T, bool>) {
          out += "<" + ret + " xsi:type=\"xsd:boolean\">";
          out += v ? "true" : "false";
          out += "</" + ret + ">";
        } else if constexpr (std::is_same_v<T, UploadStatusResult>) {
          // The status element carries the same fixed values on every call; no field of the result
          // is written.
          out += "<" + ret + " xsi:type=\"ns2:UploadStatus\" xmlns:ns2=\"";
          AppendEscaped(out, o.typesNs);
          out +=
              "\"><active xsi:type=\"xsd:boolean\">false</active><elapsedSec xsi:type=\"xsd:long\">0</elapsedSec>"
              "<krate xsi:type=\"xsd:double\">0.0</krate><percent xsi:type=\"xsd:int\">0</percent>"
              "<sizeOk xsi:type=\"xsd:string\"></sizeOk></" +
              ret + ">";
        } else {
          // The remaining variant alternative is the item list. The reserve estimates a size per
          // item to avoid repeated reallocation for large listings.
          out.reserve(v.size() * (o.multiRef ? 420 : 380) + 1024);
          if (o.multiRef) multiRefs.reserve(v.size() * 400);
          out += "<" + ret + " xsi:type=\"soapenc:Array\" soapenc:arrayType=\"ns2:AccountItem[";
          appendLong(out, static_cast<int64_t>(v.size()));
          out += "]\" xmlns:soapenc=\"http://schemas.xmlsoap.org/soap/encoding/\" xmlns:ns2=\"";
          AppendEscaped(out, o.typesNs);
          out += "\">";
          for (size_t i = 0; i < v.size(); ++i) {
            // In multiRef form each item is an href placeholder pointing at a multiRef element
            // written later; index 0 gives href="#id0" and id="id0". Each multiRef declares its
            // own soapenc and ns3 prefixes because it sits outside the array element that declares
            // them.
            if (o.multiRef) {
              out += "<item href=\"#id";
              appendLong(out, static_cast<int64_t>(i));
              out += "\"/>";
              multiRefs += "<multiRef id=\"id";
              appendLong(multiRefs, static_cast<int64_t>(i));
              multiRefs +=
                  "\" soapenc:root=\"0\" soapenv:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\""
                  " xsi:type=\"ns3:AccountItem\" xmlns:soapenc=\"http://schemas.xmlsoap.org/soap/encoding/\""
                  " xmlns:ns3=\"";
              AppendEscaped(multiRefs, o.typesNs);
              multiRefs += "\">";
              appendItemFields(multiRefs, v[i], o);
              multiRefs += "</multiRef>";
            } else {
              out += "<item xsi:type=\"ns2:AccountItem\">";
              appendItemFields(out, v[i], o);
              out += "</item>";
            }
          }
          out += "</" + ret + ">";
        }
      },
      result);
  out += "</ns1:";
  out += op;
  out += "Response>";
  // Empty unless multiRef form was used.
  out += multiRefs;
  out += "</soapenv:Body></soapenv:Envelope>";
  return out;
}

// Both code and message are escaped, and detail is always empty.
std::string WriteFault(const std::string& code, const std::string& message) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soapenv:Envelope"
      " xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\""
      " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
      " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><soapenv:Body><soapenv:Fault><faultcode>";
  AppendEscaped(out, code);
  out += "</faultcode><faultstring>";
  AppendEscaped(out, message);
  out += "</faultstring><detail/></soapenv:Fault></soapenv:Body></soapenv:Envelope>";
  return out;
}

}  // namespace refsvc
