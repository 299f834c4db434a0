/*
 * Builds SOAP request documents with libxml2's text writer, and reads answers by parsing them with
 * libxml2's SAX2 push parser into a compact tree of interned strings and index-linked elements
 * (SoapAnswer::Tree). BuildSoapRequest checks every string argument, then writes envelope, body
 * and operation element with one typed element per argument. The SoapAnswer constructor parses the
 * body, checks the Envelope, refuses headers marked mustUnderstand, records the Body and its first
 * element, and turns a Fault into SoapFault. The result accessors then pick the result element,
 * follow "#id" references through id maps built on first need, and convert text into strings,
 * integers, booleans, arrays and account items. Both sides call InitSoapLibraries first.
 */
#include "service/soap_wire.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlwriter.h>

#include <charconv>
#include <climits>
#include <cstring>
#include <deque>
#include <mutex>

namespace zd {
namespace {

// Folds only ASCII A-Z; every other byte, UTF-8 ones included, must match exactly.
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

// Returns a view into `s`, so the caller must keep the text alive; an all-blank or empty input
// gives an empty view.
std::string_view Trim(std::string_view s) {
  const char* blanks = " \t\r\n";
  const size_t b = s.find_first_not_of(blanks);
  if (b == std::string_view::npos) return {};
  const size_t e = s.find_last_not_of(blanks);
  return s.substr(b, e - b + 1);
}

// Accepts "1" or "true" in any case after trimming; "0", "false" and anything else count as not
// set.
bool IsTrueFlag(std::string_view v) {
  v = Trim(v);
  return v == "1" || EqualsNoCase(v, "true");
}

// from_chars takes no leading '+', so one is dropped here, and "+-5" is refused. The whole trimmed
// text must be consumed and overflow fails, so " +42 " gives 42 while "12abc" and
// "99999999999999999999" give false.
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
  // ASCII bytes take the fast path; only tab, line feed and carriage return pass among the C0
  // controls.
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
      ++i;
      continue;
    }
    // The lead byte fixes the sequence length and its payload bits; bytes 0x80-0xBF and 0xF8 and
    // above cannot start a sequence and are refused.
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
    // Each continuation byte must be 10xxxxxx and adds six bits: C3 A9 gives 0x03, then (0x03 <<
    // 6) | 0x29 = 0xE9.
    for (int k = 1; k < len; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // The minimum refuses overlong forms, e.g. C0 80 decodes to 0, below 0x80; surrogates and
    // values past U+10FFFF are refused too.
    const uint32_t minimum = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE ||
        cp == 0xFFFF)
      return false;
    i += len;
  }
  return true;
}

// Owns a libxml2 memory buffer and a text writer on it; every negative libxml2 return becomes
// ServiceError through check(). buf_ is declared before w_, so it exists when the writer is made
// on it.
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
  // xmlTextWriterEndDocument closes every element still open, so the caller needs no end() calls
  // for the outer elements. w_ is nulled so the destructor does not free it again; no writing call
  // may follow.
  std::string finish() {
    check(xmlTextWriterEndDocument(w_));
    xmlFreeTextWriter(w_);  // flushes into buf_
    w_ = nullptr;
    return std::string(reinterpret_cast<const char*>(xmlBufferContent(buf_)),
                       static_cast<size_t>(xmlBufferLength(buf_)));
  }

 private:
  // The pointer is only valid while `s` lives; each use passes it to a single writer call.
  static const xmlChar* X(const std::string& s) {
    return reinterpret_cast<const xmlChar*>(s.c_str());
  }
  xmlBufferPtr buf_;
  xmlTextWriterPtr w_;
};

// One element per argument, named after it, with an xsi:type chosen by the variant's alternative.
// Text is escaped by xmlTextWriterWriteString. The last branch takes the remaining alternative as
// a vector of longs: {"ids", {7, 9}} becomes <ids xsi:type="SOAP-ENC:Array"
// SOAP-ENC:arrayType="xsd:long[2]"><item>7</item><item>9</item></ids>.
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

// The position of each name is the case number in convertAccountItem's switch, so the order must
// not change; names match exactly, case included.
const char* const kItemFields[] = {"date", "directory", "downloadLink", "id",
                                   "name", "parentId",  "size"};


bool IsXsiNamespace(std::string_view h) {
  return h.rfind("http://www.w3.org/", 0) == 0 && h.size() >= 18 &&
         h.substr(h.size() - 18) == "XMLSchema-instance";
}

// --- answer side: a compact element tree built while parsing, without DTDs ---

// Text as an element's content in a dump of the tree.
void EscapeText(std::string& out, std::string_view t) {
  // The carriage return becomes a character reference so that a reparse of the dump keeps it
  // instead of normalising it away.
  for (char c : t) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\r': out += "&#13;"; break;
      default: out += c;
    }
  }
}

// Quote, line feed and tab are written as references because a raw one would end or be normalised
// inside an attribute value; each other character goes through EscapeText.
void EscapeAttr(std::string& out, std::string_view t) {
  for (char c : t) {
    switch (c) {
      case '"': out += "&quot;"; break;
      case '\n': out += "&#10;"; break;
      case '\t': out += "&#9;"; break;
      default: EscapeText(out, std::string_view(&c, 1));
    }
  }
}

}  // namespace

// Nodes are indices into `elements`; in each table index 0 is a sentinel made by the constructor,
// so 0 stands for no element, the empty string and no attributes.
struct SoapAnswer::Tree {
  // The attributes of an element as the reader needs them. Elements with equal attributes
  // (most of them: none, or the same xsi:type) share one set.
  struct AttrSet {
    std::string dump;                 // as written in a dump: ` prefix:name="value"`...
    std::string href, id;             // values of the plain "href" and "id" attributes
    bool hasHref = false, hasId = false;
    bool null = false;                // xsi:nil or xsi:NULL set to true
    bool mustUnderstand = false;      // mustUnderstand set to true (any namespace)
  };
  struct Element {
    uint32_t name = 0, prefix = 0, ns = 0;  // interned strings
    uint32_t nsDecls = 0;                   // interned ` xmlns:p="uri"` text
    uint32_t attrs = 0;                     // attribute set; 0: none
    // Only element children are linked; character data goes into `text`.
    Node firstChild = 0, nextSibling = 0;
    bool hasChildNodes = false;  // any child at all: text, comment, element, ...
    // All character data of the element appended together, including text that lies between child
    // elements.
    std::string text;            // the element's own character data
  };

  Tree() {
    strings.emplace_back();  // 0: the empty string
    attrSets.emplace_back();  // 0: no attributes
    elements.emplace_back();  // 0: no element
  }

  // Equal strings share one id. Map keys are views into the `strings` deque, which stay valid
  // because growing a deque at its end never moves its elements.
  uint32_t intern(std::string_view s) {
    if (s.empty()) return 0;
    auto it = stringIds.find(s);
    if (it != stringIds.end()) return it->second;
    strings.emplace_back(s);
    const auto id = static_cast<uint32_t>(strings.size() - 1);
    stringIds.emplace(strings.back(), id);
    return id;
  }
  // An empty key means the element had no attributes and gives set 0. Identity is decided by the
  // key alone; when an equal key exists, `a` is not moved from and is dropped.
  uint32_t internAttrs(AttrSet&& a, const std::string& key) {
    if (key.empty()) return 0;
    auto it = attrSetIds.find(key);
    if (it != attrSetIds.end()) return it->second;
    attrSets.push_back(std::move(a));
    const auto id = static_cast<uint32_t>(attrSets.size() - 1);
    attrSetIds.emplace(key, id);
    return id;
  }

  const Element& at(Node n) const { return elements[n]; }
  std::string_view str(uint32_t id) const { return strings[id]; }
  std::string_view name(Node n) const { return str(elements[n].name); }
  bool nameIs(Node n, const char* s) const { return name(n) == s; }
  const AttrSet& attrs(Node n) const { return attrSets[elements[n].attrs]; }
  Node firstElement(Node n) const { return elements[n].firstChild; }
  Node nextElement(Node n) const { return elements[n].nextSibling; }
  // Null covers xsi:nil and an element without any child node, so <x/> and <x></x> read as "" or
  // 0, while <x> </x> is not null because its whitespace counts as text.
  bool isNull(Node n) const { return attrs(n).null || !elements[n].hasChildNodes; }
  // Walks the sibling list, so the cost grows with the number of children.
  size_t childCount(Node n) const {
    size_t k = 0;
    for (Node c = firstElement(n); c; c = nextElement(c)) ++k;
    return k;
  }

  // The element as XML text (the element's character data before its child elements).
  std::string dump(Node n) const {
    std::string out;
    dumpInto(out, n, 0);
    return out;
  }
  // Writes prefix:name, the element's namespace declarations and its attribute dump; an element
  // without child nodes closes itself.
  void dumpInto(std::string& out, Node n, int depth) const {
    const Element& e = elements[n];
    std::string qname(str(e.prefix));
    if (!qname.empty()) qname += ':';
    qname += str(e.name);
    out += '<';
    out += qname;
    out += str(e.nsDecls);
    out += attrSets[e.attrs].dump;
    if (!e.hasChildNodes) {
      out += "/>";
      return;
    }
    out += '>';
    EscapeText(out, e.text);
    if (depth < 64)  // libxml2 already limits the depth; a dump for a message needs no more
      for (Node c = e.firstChild; c; c = elements[c].nextSibling) dumpInto(out, c, depth + 1);
    out += "</" + qname + ">";
  }

  std::deque<std::string> strings;
  std::unordered_map<std::string_view, uint32_t> stringIds;
  std::deque<AttrSet> attrSets;
  std::unordered_map<std::string, uint32_t> attrSetIds;
  std::deque<Element> elements;  // a deque: growing never moves an element or its text
};

namespace {

using Tree = SoapAnswer::Tree;
using Node = SoapAnswer::Node;

// Builds the tree from libxml2's SAX2 events.
struct TreeBuilder {
  // `ctxt` is set after the parser context exists, for xmlStopParser; `open` holds the elements
  // not yet closed, each with its last child so a new sibling is linked without walking the list.
  Tree* tree;
  xmlParserCtxtPtr ctxt = nullptr;
  bool sawDoctype = false;
  struct Open {
    Node node, lastChild;
  };
  std::vector<Open> open;

  static TreeBuilder* Of(void* ctx) { return static_cast<TreeBuilder*>(ctx); }
  static std::string_view S(const xmlChar* s) {
    return s ? reinterpret_cast<const char*>(s) : std::string_view();
  }

  // libxml2's SAX2 callback gives namespaces as prefix/URI pairs and attributes as five pointers
  // each: local name, prefix, URI, value start and value end; the value is not NUL-terminated,
  // hence its length from end minus start.
  static void StartElement(void* ctx, const xmlChar* localname, const xmlChar* prefix,
                           const xmlChar* uri, int nbNamespaces, const xmlChar** namespaces,
                           int nbAttributes, int, const xmlChar** attributes) {
    TreeBuilder& b = *Of(ctx);
    Tree& t = *b.tree;
    Tree::Element e;
    e.name = t.intern(S(localname));
    e.prefix = t.intern(S(prefix));
    e.ns = t.intern(S(uri));
    std::string decls;
    for (int i = 0; i < nbNamespaces; ++i) {
      // A null prefix is a default namespace declaration.
      decls += namespaces[2 * i] ? " xmlns:" + std::string(S(namespaces[2 * i])) : " xmlns";
      decls += "=\"";
      EscapeAttr(decls, S(namespaces[2 * i + 1]));
      decls += '"';
    }
    e.nsDecls = t.intern(decls);
    Tree::AttrSet a;
    std::string key;
    // The key joins each attribute's namespace URI with its dump, because the null flag depends on
    // the URI: two elements with the same written attributes but different bindings of the prefix
    // must not share a set.
    for (int i = 0; i < nbAttributes; ++i) {
      const xmlChar** at = attributes + 5 * i;
      const std::string_view name = S(at[0]), attrPrefix = S(at[1]), ns = S(at[2]);
      const std::string_view value(reinterpret_cast<const char*>(at[3]),
                                   static_cast<size_t>(at[4] - at[3]));
      a.dump += ' ';
      if (!attrPrefix.empty()) (a.dump += attrPrefix) += ':';
      (a.dump += name) += "=\"";
      EscapeAttr(a.dump, value);
      a.dump += '"';
      if (ns.empty() && name == "href") a.href = value, a.hasHref = true;
      if (ns.empty() && name == "id") a.id = value, a.hasId = true;
      if (IsXsiNamespace(ns) && (name == "nil" || name == "NULL") && IsTrueFlag(value))
        a.null = true;
      if (name == "mustUnderstand" && IsTrueFlag(value)) a.mustUnderstand = true;
      (((key += ns) += '\x01') += a.dump) += '\x02';
    }
    e.attrs = t.internAttrs(std::move(a), key);
    // The first element started gets index 1, which the SoapAnswer constructor takes as the root.
    t.elements.push_back(std::move(e));
    const auto node = static_cast<Node>(t.elements.size() - 1);
    if (!b.open.empty()) {
      Open& parent = b.open.back();
      t.elements[parent.node].hasChildNodes = true;
      if (parent.lastChild)
        t.elements[parent.lastChild].nextSibling = node;
      else
        t.elements[parent.node].firstChild = node;
      parent.lastChild = node;
    }
    b.open.push_back({node, 0});
  }
  static void EndElement(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    TreeBuilder& b = *Of(ctx);
    if (!b.open.empty()) b.open.pop_back();
  }
  // Text outside any element is dropped. libxml2 may split one run of text over several calls,
  // hence append; CDATA and ignorable whitespace arrive here too.
  static void Characters(void* ctx, const xmlChar* ch, int len) {
    TreeBuilder& b = *Of(ctx);
    if (b.open.empty()) return;
    Tree::Element& e = b.tree->elements[b.open.back().node];
    e.hasChildNodes = true;
    e.text.append(reinterpret_cast<const char*>(ch), static_cast<size_t>(len));
  }
  // A comment or processing instruction makes its parent non-empty, so such an element is not read
  // as null.
  static void OtherChild(TreeBuilder& b) {
    if (!b.open.empty()) b.tree->elements[b.open.back().node].hasChildNodes = true;
  }
  static void Comment(void* ctx, const xmlChar*) { OtherChild(*Of(ctx)); }
  static void Instruction(void* ctx, const xmlChar*, const xmlChar*) { OtherChild(*Of(ctx)); }
  // A SOAP message must not hold a document type declaration. Stopping at the first one means
  // no entity is ever declared, so nothing can expand and nothing external is loaded.
  static void RejectDoctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    TreeBuilder& b = *Of(ctx);
    b.sawDoctype = true;
    xmlStopParser(b.ctxt);
  }
};

struct ParserFree {
  void operator()(xmlParserCtxtPtr c) const { xmlFreeParserCtxt(c); }
};

// Parses `body` into `tree` through libxml2's push parser, a piece at a time, so the parser
// never holds a copy of the whole body.
void ParseAnswer(std::string_view body, Tree& tree) {
  // Zeroing leaves every callback not set here null; XML_SAX2_MAGIC makes libxml2 call the
  // namespace-aware startElementNs and endElementNs.
  xmlSAXHandler sax;
  std::memset(&sax, 0, sizeof sax);
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = TreeBuilder::StartElement;
  sax.endElementNs = TreeBuilder::EndElement;
  sax.characters = TreeBuilder::Characters;
  sax.ignorableWhitespace = TreeBuilder::Characters;
  sax.cdataBlock = TreeBuilder::Characters;
  sax.comment = TreeBuilder::Comment;
  sax.processingInstruction = TreeBuilder::Instruction;
  sax.internalSubset = TreeBuilder::RejectDoctype;
  // Said here as libxml2 says it for a whole document; its push parser words these two
  // cases differently.
  if (body.empty()) throw ServiceError("Invalid answer: not an XML document: Document is empty (line 1)");
  // Only a body whose first byte is ASCII is judged here; any other is left to the parser, which
  // then reports in its own words.
  if (body.find('<') == std::string_view::npos && static_cast<unsigned char>(body[0]) < 0x80)
    throw ServiceError(
        "Invalid answer: not an XML document: Start tag expected, '<' not found (line 1)");
  TreeBuilder builder{&tree, nullptr, false, {}};
  constexpr size_t kFirst = 4;  // enough for libxml2 to detect the encoding
  const size_t first = std::min(kFirst, body.size());
  std::unique_ptr<xmlParserCtxt, ParserFree> ctxt(
      xmlCreatePushParserCtxt(&sax, &builder, body.data(), static_cast<int>(first), nullptr));
  if (!ctxt) throw ServiceError("Out of memory while reading the answer");
  builder.ctxt = ctxt.get();
  // No network access, no error printing, and CDATA sections reported as plain characters.
  xmlCtxtUseOptions(ctxt.get(), XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                                    XML_PARSE_NOCDATA);
  constexpr size_t kPiece = 256 * 1024;
  int rc = 0;
  // Stops at the first failing piece, at the end of the body, or once a document type declaration
  // was seen.
  for (size_t at = first; rc == 0 && at < body.size() && !builder.sawDoctype; at += kPiece) {
    const size_t n = std::min(kPiece, body.size() - at);
    rc = xmlParseChunk(ctxt.get(), body.data() + at, static_cast<int>(n), 0);
  }
  if (rc == 0 && !builder.sawDoctype) rc = xmlParseChunk(ctxt.get(), nullptr, 0, 1);
  if (builder.sawDoctype)
    throw ServiceError(
        "Invalid answer: a document type declaration is not allowed in a SOAP message");
  // Fewer than two elements means no root element was built.
  if (rc != 0 || !ctxt->wellFormed || tree.elements.size() < 2) {
    std::string error;
    if (const xmlError* e = xmlCtxtGetLastError(ctxt.get()); e && e->message)
      error = std::string(Trim(e->message)) + " (line " + std::to_string(e->line) + ")";
    throw ServiceError("Invalid answer: not an XML document" + (error.empty() ? "" : ": " + error));
  }
}

}  // namespace

// xmlInitParser runs once per process; call_once makes concurrent first callers wait for it.
void InitSoapLibraries() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

// Every string argument is checked before anything is written, so a bad one throws with its
// parameter name and no document is built.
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


// The root must have local name Envelope in the envelope namespace; its prefix does not matter.
SoapAnswer::SoapAnswer(std::string_view body) : tree_(std::make_unique<Tree>()) {
  InitSoapLibraries();
  ParseAnswer(body, *tree_);
  const Tree& t = *tree_;
  const Node root = 1;
  const std::string_view ns = t.str(t.at(root).ns);
  if (t.name(root) != "Envelope" || ns != kSoapEnvelopeNs)
    throw ServiceError(std::string("DocumentElement ") + kSoapEnvelopeNs + ":Envelope expected, " +
                       std::string(ns) + ":" + std::string(t.name(root)) + " found");
  if (!t.firstElement(root)) throw ServiceError("Invalid SOAP response: the envelope is empty");
  // Header and Body children are handled in document order; a Fault throws at once, so children
  // after that Body are not checked. Fault fields match by case-insensitive local name, the detail
  // kept as an XML dump.
  for (Node c = t.firstElement(root); c; c = t.nextElement(c)) {
    if (t.nameIs(c, "Header")) {
      for (Node e = t.firstElement(c); e; e = t.nextElement(e))
        if (t.attrs(e).mustUnderstand)
          throw ServiceError("Soap header " + std::string(t.name(e)) +
                             " with attribute 'mustUnderstand' set to true was not handled");
    } else if (t.nameIs(c, "Body")) {
      // A second Body makes the answer invalid.
      if (body_) throw ServiceError("Invalid SOAP response");
      body_ = c;
      response_ = t.firstElement(c);
      if (response_ && t.nameIs(response_, "Fault")) {
        std::string code, text, actor, detail;
        for (Node f = t.firstElement(response_); f; f = t.nextElement(f)) {
          if (EqualsNoCase(t.name(f), "faultcode"))
            code = t.at(f).text;
          else if (EqualsNoCase(t.name(f), "faultstring"))
            text = t.at(f).text;
          else if (EqualsNoCase(t.name(f), "faultactor"))
            actor = t.at(f).text;
          else if (EqualsNoCase(t.name(f), "detail"))
            detail = t.dump(f);
        }
        throw SoapFault(text, code, actor, detail);
      }
    }
  }
  if (!body_) throw ServiceError("Invalid SOAP response: the envelope holds no Body");
}

SoapAnswer::~SoapAnswer() = default;

// A response element with exactly one child element yields that child whatever its name; otherwise
// the first child named result or return in any case. With no response element or no children it
// throws.
SoapAnswer::Node SoapAnswer::resultElement() {
  const Tree& t = *tree_;
  const Node only = response_ ? t.firstElement(response_) : 0;
  if (only && !t.nextElement(only)) return only;
  for (Node c = only; c; c = t.nextElement(c))
    if (EqualsNoCase(t.name(c), "result") || EqualsNoCase(t.name(c), "return")) return c;
  throw ServiceError("SOAP Response Packet: result element expected, received \"" +
                     (response_ ? t.dump(response_) : std::string()) + "\"");
}

// Indexes only direct children of `parent`; for a duplicate id the first element stays, since
// emplace does not overwrite. Keys view into attribute sets, which the deque keeps in place.
void SoapAnswer::indexIds(Node parent, std::unordered_map<std::string_view, Node>& map) {
  const Tree& t = *tree_;
  map.reserve(t.childCount(parent));
  for (Node c = t.firstElement(parent); c; c = t.nextElement(c))
    if (t.attrs(c).hasId) map.emplace(t.attrs(c).id, c);
}

// Follows "href" references to the element that stands in the referring element's place.
SoapAnswer::Node SoapAnswer::resolve(Node node) {
  // Only same-document references "#id" are followed, looked up first among the response element's
  // children, then among the Body's. The maps are built at the first reference. A chain a to #b to
  // #c takes two hops; the 33rd reference in one chain throws as a loop.
  const Tree& t = *tree_;
  constexpr int kMaxHops = 32;
  for (int hops = 0;; ++hops) {
    const Tree::AttrSet& a = t.attrs(node);
    if (!a.hasHref) return node;
    const std::string_view ref = a.href;
    if (ref.empty() || ref[0] != '#')
      throw ServiceError("SOAP Response Packet: unsupported reference \"" + std::string(ref) +
                         "\" in element " + std::string(t.name(node)));
    if (hops >= kMaxHops)
      throw ServiceError("SOAP Response Packet: reference loop at element " +
                         std::string(t.name(node)));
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
                           "\" for the reference in element " + std::string(t.name(node)));
    }
    node = it->second;
  }
}

namespace {
// Callers pass the element that was asked for, so the message names it and not the element a
// reference led to.
[[noreturn]] void TypeMismatch(const Tree& t, Node n) {
  throw ServiceError("Type mismatch in parameter " + std::string(t.name(n)));
}
}  // namespace

// Null gives "", so a nil value and an empty one read the same; the text is returned untrimmed.
std::string SoapAnswer::convertString(Node node) {
  const Node r = resolve(node);
  if (tree_->isNull(r)) return {};
  return tree_->at(r).text;
}

// Null gives 0; text that is not a whole decimal number in int64 range is a type mismatch.
int64_t SoapAnswer::convertLong(Node node) {
  const Node r = resolve(node);
  if (tree_->isNull(r)) return 0;
  int64_t v = 0;
  if (!ParseInt64(tree_->at(r).text, v)) TypeMismatch(*tree_, node);
  return v;
}

// Parsed as int64 first so the range check can see overflow: "3000000000" parses but exceeds
// INT32_MAX and fails.
int32_t SoapAnswer::convertInt(Node node) {
  const Node r = resolve(node);
  if (tree_->isNull(r)) return 0;
  int64_t v = 0;
  if (!ParseInt64(tree_->at(r).text, v) || v < INT32_MIN || v > INT32_MAX)
    TypeMismatch(*tree_, node);
  return static_cast<int32_t>(v);
}

// Accepts "1", "0", "true" and "false" in any case after trimming; null gives false, anything else
// is a mismatch.
bool SoapAnswer::convertBool(Node node) {
  const Node r = resolve(node);
  if (tree_->isNull(r)) return false;
  const std::string_view t = Trim(tree_->at(r).text);
  if (t == "1" || EqualsNoCase(t, "true")) return true;
  if (t == "0" || EqualsNoCase(t, "false")) return false;
  TypeMismatch(*tree_, node);
}

// Fills `item` from an object element. Returns false for a null object.
bool SoapAnswer::convertAccountItem(Node node, AccountItem& item) {
  // Children match field names exactly; unknown children and repeats of a field already read are
  // skipped, and absent fields keep the values `item` came with. A date must be xsd:dateTime and
  // is stored as its trimmed text; a null date clears it.
  const Tree& t = *tree_;
  const Node r = resolve(node);
  if (t.isNull(r)) return false;
  bool used[std::size(kItemFields)] = {};
  for (Node c = t.firstElement(r); c; c = t.nextElement(c)) {
    size_t f = 0;
    while (f < std::size(kItemFields) && !t.nameIs(c, kItemFields[f])) ++f;
    if (f == std::size(kItemFields) || used[f]) continue;
    used[f] = true;
    switch (f) {
      case 0: {
        const Node d = resolve(c);
        if (t.isNull(d)) {
          item.date.reset();
          break;
        }
        const std::string_view text = Trim(t.at(d).text);
        if (!IsXsdDateTime(text)) TypeMismatch(t, c);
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
  // The result element may itself be a reference, hence resolve.
  const Node r = resolve(resultElement());
  ArrayOf_xsd_long out;
  if (tree_->isNull(r)) return out;
  // Every child element is converted, whatever its name.
  for (Node c = tree_->firstElement(r); c; c = tree_->nextElement(c))
    out.push_back(convertLong(c));
  return out;
}

ArrayOf_tns1_AccountItem SoapAnswer::accountItemsResult() {
  const Node r = resolve(resultElement());
  ArrayOf_tns1_AccountItem out;
  if (tree_->isNull(r)) return out;
  // One allocation for the whole array: growing a large vector step by step costs more than
  // the conversion itself.
  out.reserve(tree_->childCount(r));
  for (Node c = tree_->firstElement(r); c; c = tree_->nextElement(c)) {
    AccountItem item;
    // A null entry names no item; keeping it would hand callers a folder with id 0.
    if (convertAccountItem(c, item)) out.push_back(std::move(item));
  }
  return out;
}

// --- dateTime ---

namespace {

// Needs exactly `n` digits starting at `pos`; `out` may be partly written when it returns false.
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

// Gregorian leap rule; callers must pass a month from 1 to 12, as IsXsdDateTime checks the month
// before it asks for the day count.
int DaysInMonth(long long year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

// Accepts [-]YYYY-MM-DDThh:mm:ss[.digits][Z or ±hh:mm]. The year has 4 to 9 digits, no leading
// zero past four and is not zero. "2009-02-29T10:00:00Z" fails because 2009 is not a leap year;
// "2008-02-29T24:00:00.000+01:00" passes.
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
  // The size check makes every fixed position of "-MM-DDThh:mm:ss", 15 characters, readable before
  // it is indexed.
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
  // An offset must be exactly six characters and end the text; it may reach 14:00 but no further,
  // e.g. +14:30 fails.
  if ((s[p] != '+' && s[p] != '-') || s.size() != p + 6 || !Digits(s, p + 1, 2, oh) ||
      s[p + 3] != ':' || !Digits(s, p + 4, 2, om))
    return false;
  return om <= 59 && (oh < 14 || (oh == 14 && om == 0));
}

}  // namespace zd
