#include "service/soap_wire.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlwriter.h>

#include <charconv>
#include <climits>
#include <cstring>
#include <mutex>

namespace zd {
namespace {

const char* Name(const xmlNode* n) { return reinterpret_cast<const char*>(n->name); }

bool NameIs(const xmlNode* n, const char* name) { return std::strcmp(Name(n), name) == 0; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string_view Trim(std::string_view s) {
  const char* blanks = " \t\r\n";
  const size_t b = s.find_first_not_of(blanks);
  if (b == std::string_view::npos) return {};
  const size_t e = s.find_last_not_of(blanks);
  return s.substr(b, e - b + 1);
}

const xmlNode* FirstElement(const xmlNode* n) {
  for (; n; n = n->next)
    if (n->type == XML_ELEMENT_NODE) return n;
  return nullptr;
}

const xmlNode* NextElement(const xmlNode* n) { return FirstElement(n->next); }

// The element's own character data (text and CDATA children).
std::string NodeText(const xmlNode* n) {
  std::string s;
  for (const xmlNode* c = n->children; c; c = c->next)
    if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content)
      s += reinterpret_cast<const char*>(c->content);
  return s;
}

// The element's character data without copying when it is one text node (the usual case);
// otherwise gathered into `scratch`.
std::string_view TextView(const xmlNode* n, std::string& scratch) {
  const xmlNode* c = n->children;
  if (c && !c->next && (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) &&
      c->content)
    return reinterpret_cast<const char*>(c->content);
  scratch = NodeText(n);
  return scratch;
}

// The value of a plain attribute without copying; attribute values here are one text node.
std::string_view AttrView(const xmlAttr* a) {
  if (a->children && a->children->type == XML_TEXT_NODE && !a->children->next &&
      a->children->content)
    return reinterpret_cast<const char*>(a->children->content);
  return {};
}

// An attribute in no namespace (the SOAP encoding's "href" and "id").
const xmlAttr* PlainAttr(const xmlNode* n, const char* name) {
  for (const xmlAttr* a = n->properties; a; a = a->next)
    if (!a->ns && std::strcmp(reinterpret_cast<const char*>(a->name), name) == 0) return a;
  return nullptr;
}

bool IsXsiNamespace(const xmlNs* ns) {
  if (!ns || !ns->href) return false;
  std::string_view h = reinterpret_cast<const char*>(ns->href);
  return h.rfind("http://www.w3.org/", 0) == 0 && h.size() >= 18 &&
         h.substr(h.size() - 18) == "XMLSchema-instance";
}

bool IsTrueFlag(std::string_view v) {
  v = Trim(v);
  return v == "1" || EqualsNoCase(v, "true");
}

bool IsNull(const xmlNode* n) {
  for (const xmlAttr* a = n->properties; a; a = a->next) {
    std::string_view name = reinterpret_cast<const char*>(a->name);
    if (IsXsiNamespace(a->ns) && (name == "nil" || name == "NULL") && IsTrueFlag(AttrView(a)))
      return true;
  }
  return n->children == nullptr;
}

std::string Dump(xmlDoc* doc, const xmlNode* n) {
  xmlBufferPtr b = xmlBufferCreate();
  if (!b) return {};
  xmlNodeDump(b, doc, const_cast<xmlNode*>(n), 0, 0);
  std::string s(reinterpret_cast<const char*>(xmlBufferContent(b)),
                static_cast<size_t>(xmlBufferLength(b)));
  xmlBufferFree(b);
  return s;
}

[[noreturn]] void TypeMismatch(const xmlNode* n) {
  throw ServiceError(std::string("Type mismatch in parameter ") + Name(n));
}

bool ParseInt64(std::string_view s, int64_t& out) {
  s = Trim(s);
  if (!s.empty() && s[0] == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s[0] == '-') return false;
  }
  if (s.empty()) return false;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out, 10);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// --- request side ---

// Checks that a text can travel as XML 1.0 character data: valid UTF-8, no code point that XML
// forbids (controls other than tab, line feed and carriage return; U+FFFE, U+FFFF).
bool IsSendableText(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
      ++i;
      continue;
    }
    int len;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
      len = 2, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > s.size()) return false;
    for (int k = 1; k < len; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    const uint32_t minimum = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE ||
        cp == 0xFFFF)
      return false;
    i += len;
  }
  return true;
}

class Writer {
 public:
  Writer() : buf_(xmlBufferCreate()), w_(buf_ ? xmlNewTextWriterMemory(buf_, 0) : nullptr) {
    if (!w_) throw ServiceError("Out of memory while building a request");
  }
  ~Writer() {
    if (w_) xmlFreeTextWriter(w_);
    if (buf_) xmlBufferFree(buf_);
  }
  void check(int rc) {
    if (rc < 0) throw ServiceError("Cannot build the request document");
  }
  void start(const std::string& name) { check(xmlTextWriterStartElement(w_, X(name))); }
  void attr(const std::string& name, const std::string& value) {
    check(xmlTextWriterWriteAttribute(w_, X(name), X(value)));
  }
  void text(const std::string& s) { check(xmlTextWriterWriteString(w_, X(s))); }
  void end() { check(xmlTextWriterEndElement(w_)); }
  xmlTextWriterPtr get() { return w_; }
  std::string finish() {
    check(xmlTextWriterEndDocument(w_));
    xmlFreeTextWriter(w_);  // flushes into buf_
    w_ = nullptr;
    return std::string(reinterpret_cast<const char*>(xmlBufferContent(buf_)),
                       static_cast<size_t>(xmlBufferLength(buf_)));
  }

 private:
  static const xmlChar* X(const std::string& s) {
    return reinterpret_cast<const xmlChar*>(s.c_str());
  }
  xmlBufferPtr buf_;
  xmlTextWriterPtr w_;
};

void WriteArg(Writer& w, const SoapArg& a) {
  w.start(a.name);
  if (const auto* s = std::get_if<std::string>(&a.value)) {
    w.attr("xsi:type", "xsd:string");
    w.text(*s);
  } else if (const auto* l = std::get_if<int64_t>(&a.value)) {
    w.attr("xsi:type", "xsd:long");
    w.text(std::to_string(*l));
  } else if (const auto* i = std::get_if<int32_t>(&a.value)) {
    w.attr("xsi:type", "xsd:int");
    w.text(std::to_string(*i));
  } else if (const auto* b = std::get_if<bool>(&a.value)) {
    w.attr("xsi:type", "xsd:boolean");
    w.text(*b ? "true" : "false");
  } else {
    const auto& items = std::get<std::vector<int64_t>>(a.value);
    w.attr("xsi:type", "SOAP-ENC:Array");
    w.attr("SOAP-ENC:arrayType", "xsd:long[" + std::to_string(items.size()) + "]");
    for (int64_t v : items) {
      w.start("item");
      w.text(std::to_string(v));
      w.end();
    }
  }
  w.end();
}

// --- answer side: parsing without DTDs ---

struct ParseGuard {
  bool sawDoctype = false;
};

// A SOAP message must not hold a document type declaration. Stopping at the first one means
// no entity is ever declared, so nothing can expand and nothing external is loaded.
void RejectDoctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
  auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
  static_cast<ParseGuard*>(ctxt->_private)->sawDoctype = true;
  xmlStopParser(ctxt);
}

xmlDoc* ParseAnswer(std::string_view body) {
  if (body.size() > static_cast<size_t>(INT_MAX))
    throw ServiceError("Invalid answer: the document is too large");
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (!ctxt) throw ServiceError("Out of memory while reading the answer");
  ParseGuard guard;
  ctxt->_private = &guard;
  ctxt->sax->internalSubset = RejectDoctype;
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                      XML_PARSE_NOCDATA | XML_PARSE_COMPACT;
  xmlDoc* doc = xmlCtxtReadMemory(ctxt, body.data(), static_cast<int>(body.size()), nullptr,
                                  nullptr, options);
  std::string error;
  if (const xmlError* e = xmlCtxtGetLastError(ctxt); e && e->message) {
    error = std::string(Trim(e->message)) + " (line " + std::to_string(e->line) + ")";
  }
  xmlFreeParserCtxt(ctxt);
  if (guard.sawDoctype) {
    if (doc) xmlFreeDoc(doc);
    throw ServiceError(
        "Invalid answer: a document type declaration is not allowed in a SOAP message");
  }
  if (!doc)
    throw ServiceError("Invalid answer: not an XML document" + (error.empty() ? "" : ": " + error));
  return doc;
}

const char* const kItemFields[] = {"date", "directory", "downloadLink", "id",
                                   "name", "parentId",  "size"};

}  // namespace

void InitSoapLibraries() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

std::string BuildSoapRequest(const std::string& interfaceNs, const std::string& operation,
                             const std::vector<SoapArg>& args) {
  InitSoapLibraries();
  for (const auto& a : args)
    if (const auto* s = std::get_if<std::string>(&a.value); s && !IsSendableText(*s))
      throw ServiceError("Parameter " + a.name +
                         " holds text that cannot be sent (invalid UTF-8 or a control character)");
  Writer w;
  w.check(xmlTextWriterStartDocument(w.get(), "1.0", nullptr, nullptr));
  w.start("SOAP-ENV:Envelope");
  w.attr("xmlns:SOAP-ENV", kSoapEnvelopeNs);
  w.attr("xmlns:xsd", kXsdNs);
  w.attr("xmlns:xsi", kXsiNs);
  w.attr("xmlns:SOAP-ENC", kSoapEncodingNs);
  w.start("SOAP-ENV:Body");
  w.attr("SOAP-ENV:encodingStyle", kSoapEncodingNs);
  w.start("NS1:" + operation);
  w.attr("xmlns:NS1", interfaceNs);
  for (const auto& a : args) WriteArg(w, a);
  return w.finish();
}

void SoapAnswer::DocFree::operator()(xmlDoc* d) const { xmlFreeDoc(d); }

SoapAnswer::SoapAnswer(std::string_view body) {
  InitSoapLibraries();
  doc_.reset(ParseAnswer(body));
  const xmlNode* root = xmlDocGetRootElement(doc_.get());
  if (!root) throw ServiceError("Invalid answer: the document has no root element");
  const char* ns = root->ns && root->ns->href ? reinterpret_cast<const char*>(root->ns->href) : "";
  if (!NameIs(root, "Envelope") || std::strcmp(ns, kSoapEnvelopeNs) != 0)
    throw ServiceError(std::string("DocumentElement ") + kSoapEnvelopeNs + ":Envelope expected, " +
                       ns + ":" + Name(root) + " found");
  if (!FirstElement(root->children))
    throw ServiceError("Invalid SOAP response: the envelope is empty");
  for (const xmlNode* c = FirstElement(root->children); c; c = NextElement(c)) {
    if (NameIs(c, "Header")) {
      for (const xmlNode* e = FirstElement(c->children); e; e = NextElement(e))
        for (const xmlAttr* a = e->properties; a; a = a->next)
          if (std::strcmp(reinterpret_cast<const char*>(a->name), "mustUnderstand") == 0 &&
              IsTrueFlag(AttrView(a)))
            throw ServiceError(std::string("Soap header ") + Name(e) +
                               " with attribute 'mustUnderstand' set to true was not handled");
    } else if (NameIs(c, "Body")) {
      if (body_) throw ServiceError("Invalid SOAP response");
      body_ = c;
      response_ = FirstElement(c->children);
      if (response_ && NameIs(response_, "Fault")) {
        std::string code, text, actor, detail;
        for (const xmlNode* f = FirstElement(response_->children); f; f = NextElement(f)) {
          if (EqualsNoCase(Name(f), "faultcode"))
            code = NodeText(f);
          else if (EqualsNoCase(Name(f), "faultstring"))
            text = NodeText(f);
          else if (EqualsNoCase(Name(f), "faultactor"))
            actor = NodeText(f);
          else if (EqualsNoCase(Name(f), "detail"))
            detail = Dump(doc_.get(), f);
        }
        throw SoapFault(text, code, actor, detail);
      }
    }
  }
  if (!body_) throw ServiceError("Invalid SOAP response: the envelope holds no Body");
}

SoapAnswer::~SoapAnswer() = default;

const xmlNode* SoapAnswer::resultElement() {
  const xmlNode* only = response_ ? FirstElement(response_->children) : nullptr;
  if (only && !NextElement(only)) return only;
  for (const xmlNode* c = only; c; c = NextElement(c))
    if (EqualsNoCase(Name(c), "result") || EqualsNoCase(Name(c), "return")) return c;
  throw ServiceError("SOAP Response Packet: result element expected, received \"" +
                     (response_ ? Dump(doc_.get(), response_) : std::string()) + "\"");
}

void SoapAnswer::indexIds(const xmlNode* parent,
                          std::unordered_map<std::string_view, const xmlNode*>& map) {
  map.reserve(xmlChildElementCount(const_cast<xmlNode*>(parent)));
  for (const xmlNode* c = FirstElement(parent->children); c; c = NextElement(c))
    if (const xmlAttr* id = PlainAttr(c, "id")) map.emplace(AttrView(id), c);
}

// Follows "href" references to the element that stands in the referring element's place.
const xmlNode* SoapAnswer::resolve(const xmlNode* node) {
  constexpr int kMaxHops = 32;
  for (int hops = 0;; ++hops) {
    const xmlAttr* href = PlainAttr(node, "href");
    if (!href) return node;
    const std::string_view ref = AttrView(href);
    if (ref.empty() || ref[0] != '#')
      throw ServiceError("SOAP Response Packet: unsupported reference \"" + std::string(ref) +
                         "\" in element " + Name(node));
    if (hops >= kMaxHops)
      throw ServiceError(std::string("SOAP Response Packet: reference loop at element ") +
                         Name(node));
    if (!idsIndexed_) {
      if (response_) indexIds(response_, responseIds_);
      indexIds(body_, bodyIds_);
      idsIndexed_ = true;
    }
    const std::string_view id = ref.substr(1);
    auto it = responseIds_.find(id);
    if (it == responseIds_.end()) {
      it = bodyIds_.find(id);
      if (it == bodyIds_.end())
        throw ServiceError("SOAP Response Packet: no element with id \"" + std::string(id) +
                           "\" for the reference in element " + Name(node));
    }
    node = it->second;
  }
}

std::string SoapAnswer::convertString(const xmlNode* node) {
  const xmlNode* r = resolve(node);
  if (IsNull(r)) return {};
  std::string scratch;
  const std::string_view t = TextView(r, scratch);
  return scratch.empty() ? std::string(t) : scratch;
}

int64_t SoapAnswer::convertLong(const xmlNode* node) {
  const xmlNode* r = resolve(node);
  if (IsNull(r)) return 0;
  int64_t v = 0;
  std::string scratch;
  if (!ParseInt64(TextView(r, scratch), v)) TypeMismatch(node);
  return v;
}

int32_t SoapAnswer::convertInt(const xmlNode* node) {
  const xmlNode* r = resolve(node);
  if (IsNull(r)) return 0;
  int64_t v = 0;
  std::string scratch;
  if (!ParseInt64(TextView(r, scratch), v) || v < INT32_MIN || v > INT32_MAX) TypeMismatch(node);
  return static_cast<int32_t>(v);
}

bool SoapAnswer::convertBool(const xmlNode* node) {
  const xmlNode* r = resolve(node);
  if (IsNull(r)) return false;
  std::string scratch;
  const std::string_view t = Trim(TextView(r, scratch));
  if (t == "1" || EqualsNoCase(t, "true")) return true;
  if (t == "0" || EqualsNoCase(t, "false")) return false;
  TypeMismatch(node);
}

// Fills `item` from an object element. Returns false for a null object.
bool SoapAnswer::convertAccountItem(const xmlNode* node, AccountItem& item) {
  const xmlNode* r = resolve(node);
  if (IsNull(r)) return false;
  bool used[std::size(kItemFields)] = {};
  for (const xmlNode* c = FirstElement(r->children); c; c = NextElement(c)) {
    size_t f = 0;
    while (f < std::size(kItemFields) && !NameIs(c, kItemFields[f])) ++f;
    if (f == std::size(kItemFields) || used[f]) continue;
    used[f] = true;
    switch (f) {
      case 0: {
        const xmlNode* d = resolve(c);
        if (IsNull(d)) {
          item.date.reset();
          break;
        }
        std::string scratch;
        const std::string_view text = Trim(TextView(d, scratch));
        if (!IsXsdDateTime(text)) TypeMismatch(c);
        item.date = std::string(text);
        break;
      }
      case 1:
        item.directory = convertBool(c);
        break;
      case 2:
        item.downloadLink = convertString(c);
        break;
      case 3:
        item.id = convertLong(c);
        break;
      case 4:
        item.name = convertString(c);
        break;
      case 5:
        item.parentId = convertLong(c);
        break;
      case 6:
        item.size = convertLong(c);
        break;
    }
  }
  return true;
}

std::string SoapAnswer::stringResult() { return convertString(resultElement()); }
int64_t SoapAnswer::longResult() { return convertLong(resultElement()); }
int32_t SoapAnswer::intResult() { return convertInt(resultElement()); }
bool SoapAnswer::boolResult() { return convertBool(resultElement()); }

ArrayOf_xsd_long SoapAnswer::longArrayResult() {
  const xmlNode* r = resolve(resultElement());
  ArrayOf_xsd_long out;
  if (IsNull(r)) return out;
  for (const xmlNode* c = FirstElement(r->children); c; c = NextElement(c))
    out.push_back(convertLong(c));
  return out;
}

ArrayOf_tns1_AccountItem SoapAnswer::accountItemsResult() {
  const xmlNode* r = resolve(resultElement());
  ArrayOf_tns1_AccountItem out;
  if (IsNull(r)) return out;
  // One allocation for the whole array: growing a large vector step by step costs more than
  // the conversion itself.
  out.reserve(xmlChildElementCount(const_cast<xmlNode*>(r)));
  for (const xmlNode* c = FirstElement(r->children); c; c = NextElement(c)) {
    AccountItem item;
    // A null entry names no item; keeping it would hand callers a folder with id 0.
    if (convertAccountItem(c, item)) out.push_back(std::move(item));
  }
  return out;
}

// --- dateTime ---

namespace {

bool Digits(std::string_view s, size_t pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  out = 0;
  for (size_t i = 0; i < n; ++i) {
    const char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  return true;
}

int DaysInMonth(long long year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

bool IsXsdDateTime(std::string_view s) {
  size_t p = 0;
  if (p < s.size() && s[p] == '-') ++p;
  const size_t yearStart = p;
  while (p < s.size() && s[p] >= '0' && s[p] <= '9') ++p;
  const size_t yearLen = p - yearStart;
  if (yearLen < 4 || yearLen > 9 || (yearLen > 4 && s[yearStart] == '0')) return false;
  long long year = 0;
  for (size_t i = yearStart; i < p; ++i) year = year * 10 + (s[i] - '0');
  if (year == 0) return false;
  int month, day, hour, minute, second;
  if (s.size() < p + 15 || s[p] != '-' || !Digits(s, p + 1, 2, month) || s[p + 3] != '-' ||
      !Digits(s, p + 4, 2, day) || s[p + 6] != 'T' || !Digits(s, p + 7, 2, hour) ||
      s[p + 9] != ':' || !Digits(s, p + 10, 2, minute) || s[p + 12] != ':' ||
      !Digits(s, p + 13, 2, second))
    return false;
  p += 15;
  bool fractionZero = true;
  if (p < s.size() && s[p] == '.') {
    const size_t start = ++p;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') fractionZero &= s[p++] == '0';
    if (p == start) return false;
  }
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || minute > 59 ||
      second > 59)
    return false;
  if (hour > 24 || (hour == 24 && (minute || second || !fractionZero))) return false;
  if (p == s.size()) return true;
  if (s[p] == 'Z') return p + 1 == s.size();
  int oh, om;
  if ((s[p] != '+' && s[p] != '-') || s.size() != p + 6 || !Digits(s, p + 1, 2, oh) ||
      s[p + 3] != ':' || !Digits(s, p + 4, 2, om))
    return false;
  return om <= 59 && (oh < 14 || (oh == 14 && om == 0));
}

}  // namespace zd
