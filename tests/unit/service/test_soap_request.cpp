// Wire fixtures: the exact request bytes each operation puts on the wire, and the typed
// result it reads from a canned answer.
#include <gtest/gtest.h>

#include <functional>

#include "service/soap_desktop_app.h"
#include "service/soap_wire.h"

namespace zd {
namespace {

// Namespace passed to SoapDesktopApp; it appears as the NS1 namespace of every request.
constexpr const char* kNs = "urn:zoroduzo-test";
// Password argument, compared only as text that is copied into the login pair.
constexpr const char* kPw = "md5:0123456789ABCDEF0123456789ABCDEF";

// Records the request and answers with a canned body.
class CannedTransport final : public SoapTransport {
 public:
  // Returned unchanged for every exchange; it must be set before the call.
  std::string answer;
  // Overwritten on each exchange, so it holds the last request only. It stays empty until the
  // first exchange, which lets a test prove nothing was sent.
  std::string request;
  // The only transport hook the app uses; no HTTP is involved, so tests see the exact document
  // bytes.
  std::string exchange(const std::string& r) override {
    request = r;
    return answer;
  }
};

// Expected request document: an XML declaration without encoding, a newline, the envelope
// declaring SOAP-ENV, xsd, xsi and SOAP-ENC, and a Body with the encoding style. The operation
// element uses prefix NS1 bound to kNs and closes itself when there are no parameters. The
// document ends with a newline.
std::string Request(const std::string& method, const std::string& params) {
  const std::string open = "<NS1:" + method + " xmlns:NS1=\"" + kNs + "\"";
  return std::string("<?xml version=\"1.0\"?>\n") +
         "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\">"
         "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">" +
         (params.empty() ? open + "/>" : open + ">" + params + "</NS1:" + method + ">") +
         "</SOAP-ENV:Body></SOAP-ENV:Envelope>\n";
}

// The canned answer names its element after the method plus Response, in a namespace unlike the
// request's. The tests expect the reader to accept this.
std::string Answer(const std::string& method, const std::string& result) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soapenv:Envelope "
         "xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"><soapenv:Body><ns1:" +
         method + "Response xmlns:ns1=\"urn:x\">" + result + "</ns1:" + method +
         "Response></soapenv:Body></soapenv:Envelope>";
}

// v is inserted as given, so callers pass text already escaped as it must appear on the wire.
std::string Str(const std::string& name, const std::string& v) {
  return "<" + name + " xsi:type=\"xsd:string\">" + v + "</" + name + ">";
}
std::string Long(const std::string& name, const std::string& v) {
  return "<" + name + " xsi:type=\"xsd:long\">" + v + "</" + name + ">";
}
// The login and password pair that starts the parameters of most operations.
std::string Cred(const std::string& login = "user@example.com") {
  return Str("login", login) + Str("password", kPw);
}

struct OperationCase {
  const char* name;
  // Runs one operation and turns its result into text, so every case can compare strings.
  std::function<std::string(DesktopApp&)> call;  // the result as text
  std::string method;
  std::string params;
  // An empty string gives an empty Response element, the answer to operations that return nothing.
  std::string result;    // inner XML of the response element
  std::string expected;  // the result as text
};

std::string Text(bool b) { return b ? "true" : "false"; }

TEST(SoapRequest, EachOperationSendsItsExactRequestAndReadsItsResult) {
  const std::string L = "user@example.com";
  // One folder record; the list case reads its name and date, and two copies make the folder count
  // 2.
  const std::string item =
      "<item><id>5</id><name>Docs</name><directory>true</directory><parentId>-1</parentId>"
      "<size>0</size><downloadLink>http://d/5</downloadLink>"
      "<date>2024-01-02T03:04:05Z</date></item>";
  // The cases show the reading rules. Booleans accept 1, 0, TRUE, FALSE and True in any case;
  // numbers may be padded with spaces; the largest 64-bit value and -1 round-trip; a nil result
  // reads as an empty string. In the markup case, ampersand, less-than, greater-than and double
  // quote are escaped and the apostrophe is not.
  const std::vector<OperationCase> cases = {
      {"isExistsLoginPassword escapes markup",
       [&](DesktopApp& a) { return Text(a.isExistsLoginPassword("a&b<c>\"d'", kPw)); },
       "isExistsLoginPassword", Str("login", "a&amp;b&lt;c&gt;&quot;d'") + Str("password", kPw),
       "<isExistsLoginPasswordReturn>true</isExistsLoginPasswordReturn>", "true"},
      {"pasteFilesDirs copy of two files",
       [&](DesktopApp& a) {
         // Each id list becomes a SOAP-ENC array whose arrayType carries its length, for example
         // xsd:long[2]. An empty list is a self-closing element with length 0.
         return a.pasteFilesDirs(L, kPw, 123, true, {5, 7}, {});
       },
       "pasteFilesDirs",
       Cred() + Long("toFolderId", "123") +
           "<makeCopy xsi:type=\"xsd:boolean\">true</makeCopy>"
           "<fileIds xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:long[2]\">"
           "<item>5</item><item>7</item></fileIds>"
           "<dirIds xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:long[0]\"/>",
       "<r/>", ""},
      {"pasteFilesDirs move of folders only",
       [&](DesktopApp& a) { return a.pasteFilesDirs(L, kPw, -1, false, {}, {9}); },
       "pasteFilesDirs",
       Cred() + Long("toFolderId", "-1") +
           "<makeCopy xsi:type=\"xsd:boolean\">false</makeCopy>"
           "<fileIds xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:long[0]\"/>"
           "<dirIds xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:long[1]\">"
           "<item>9</item></dirIds>",
       "<r>Cannot move a folder into itself</r>", "Cannot move a folder into itself"},
      {"hasRightUpload has no parameters", [](DesktopApp& a) { return Text(a.hasRightUpload()); },
       "hasRightUpload", "", "<hasRightUploadReturn>1</hasRightUploadReturn>", "true"},
      {"getCurrentZoroduzoVersion has no parameters",
       [](DesktopApp& a) { return std::to_string(a.getCurrentZoroduzoVersion()); },
       "getCurrentZoroduzoVersion", "", "<v> 212 </v>", "212"},
      {"getFreeSpace", [&](DesktopApp& a) { return std::to_string(a.getFreeSpace(L, kPw)); },
       "getFreeSpace", Cred(), "<r>9223372036854775807</r>", "9223372036854775807"},
      {"getSpaceLimit", [&](DesktopApp& a) { return std::to_string(a.getSpaceLimit(L, kPw)); },
       "getSpaceLimit", Cred(), "<r>1073741824</r>", "1073741824"},
      {"getMaxFileSize", [&](DesktopApp& a) { return std::to_string(a.getMaxFileSize(L, kPw)); },
       "getMaxFileSize", Cred(), "<r>-1</r>", "-1"},
      {"getItems",
       [&](DesktopApp& a) {
         // date is dereferenced, so this case expects the reader to fill it from the record.
         auto items = a.getItems(L, kPw, 42);
         return items.size() == 1 ? items[0].name + "|" + *items[0].date : "?";
       },
       "getItems", Cred() + Long("dirID", "42"), "<r>" + item + "</r>",
       "Docs|2024-01-02T03:04:05Z"},
      {"getAllFolders",
       [&](DesktopApp& a) { return std::to_string(a.getAllFolders(L, kPw).size()); },
       "getAllFolders", Cred(), "<r>" + item + item + "</r>", "2"},
      {"uploadCancelFile",
       [&](DesktopApp& a) {
         // Operations without a result return the placeholder "-", so the comparison still checks
         // the call went through.
         a.uploadCancelFile(L, kPw, 77);
         return std::string("-");
       },
       "uploadCancelFile", Cred() + Long("fileId", "77"), "", "-"},
      {"getUploadFormUrl", [](DesktopApp& a) { return a.getUploadFormUrl(3, "key&1"); },
       "getUploadFormUrl",
       "<dataCenterID xsi:type=\"xsd:int\">3</dataCenterID>" + Str("sessionKey", "key&amp;1"),
       "<r>http://h/upload</r>", "http://h/upload"},
      {"uploadStartFile with a non-ASCII name",
       [&](DesktopApp& a) {
         // Non-ASCII UTF-8 bytes go on the wire unescaped, as the same bytes.
         return std::to_string(
             a.uploadStartFile(L, kPw, 8, "Fotos \xC3\xBC\xE2\x82\xAC.jpg", 4096));
       },
       "uploadStartFile",
       Cred() + Long("dirID", "8") + Str("name", "Fotos \xC3\xBC\xE2\x82\xAC.jpg") +
           Long("fullSize", "4096"),
       "<r>1001</r>", "1001"},
      {"uploadStartedFileExists",
       [&](DesktopApp& a) { return Text(a.uploadStartedFileExists(L, kPw, 1001)); },
       "uploadStartedFileExists", Cred() + Long("fileId", "1001"), "<r>FALSE</r>", "false"},
      {"uploadFinishFile",
       [&](DesktopApp& a) {
         // The result carries xsi:nil, which the call returns as an empty string.
         return a.uploadFinishFile(L, kPw, 1001, "D41D8CD98F00B204E9800998ECF8427E");
       },
       "uploadFinishFile",
       Cred() + Long("fileId", "1001") + Str("md5", "D41D8CD98F00B204E9800998ECF8427E"),
       "<r xsi:nil=\"true\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"/>", ""},
      {"createUploadSessionKey", [&](DesktopApp& a) { return a.createUploadSessionKey(L, kPw, 8); },
       "createUploadSessionKey", Cred() + Long("dirID", "8"), "<r>abc</r>", "abc"},
      {"getNewFileDataCenter",
       [&](DesktopApp& a) { return std::to_string(a.getNewFileDataCenter(L, kPw)); },
       "getNewFileDataCenter", Cred(), "<r>2</r>", "2"},
      {"createNewFolder",
       [&](DesktopApp& a) { return std::to_string(a.createNewFolder(L, kPw, 8, "New")); },
       "createNewFolder", Cred() + Long("dirID", "8") + Str("folderName", "New"), "<r>99</r>",
       "99"},
      {"creatNewFolder", [&](DesktopApp& a) { return Text(a.creatNewFolder(L, kPw, 8, "New")); },
       "creatNewFolder", Cred() + Long("dirID", "8") + Str("folderName", "New"), "<r>true</r>",
       "true"},
      {"isAccountBanned", [&](DesktopApp& a) { return Text(a.isAccountBanned(L, kPw)); },
       "isAccountBanned", Cred(), "<r>0</r>", "false"},
      {"isAccountActive", [&](DesktopApp& a) { return Text(a.isAccountActive(L, kPw)); },
       "isAccountActive", Cred(), "<r>True</r>", "true"},
      {"deleteFile",
       [&](DesktopApp& a) {
         // deleteFile names its id fileID while other operations use fileId; the expected
         // parameter names are matched exactly per operation.
         a.deleteFile(L, kPw, 5);
         return std::string("-");
       },
       "deleteFile", Cred() + Long("fileID", "5"), "", "-"},
      {"deleteFolder",
       [&](DesktopApp& a) {
         a.deleteFolder(L, kPw, 6);
         return std::string("-");
       },
       "deleteFolder", Cred() + Long("dirID", "6"), "", "-"},
      {"renameFile",
       [&](DesktopApp& a) {
         // CR is written as the character reference &#13;, because XML end-of-line handling would
         // turn a raw CR LF into LF; LF itself stays raw.
         a.renameFile(L, kPw, 5, "b\r\n.txt");
         return std::string("-");
       },
       "renameFile", Cred() + Long("fileID", "5") + Str("newName", "b&#13;\n.txt"), "", "-"},
      {"renameFolder",
       [&](DesktopApp& a) {
         a.renameFolder(L, kPw, 6, "x");
         return std::string("-");
       },
       "renameFolder", Cred() + Long("dirID", "6") + Str("newName", "x"), "", "-"},
  };
  // A new transport per case makes request hold only this case's document.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto transport = std::make_shared<CannedTransport>();
    transport->answer = Answer(c.method, c.result);
    SoapDesktopApp app(kNs, transport);
    // The call runs first because the request is recorded during the exchange.
    EXPECT_EQ(c.call(app), c.expected);
    EXPECT_EQ(transport->request, Request(c.method, c.params));
  }
}

TEST(SoapRequest, TextThatXmlCannotCarryIsRefusedBeforeSending) {
  auto transport = std::make_shared<CannedTransport>();
  transport->answer = Answer("renameFile", "");
  SoapDesktopApp app(kNs, transport);
  // "a\x01" and "b" are split because a hex escape takes as many hex digits as follow it, so \x01b
  // would be read as one escape. Each string holds a control character or bytes that are not valid
  // UTF-8.
  for (const std::string bad :
       {std::string("a\x01"
                    "b"),
        std::string("\xC3"), std::string("\xED\xA0\x80"), std::string("\xC0\xAF")}) {
    SCOPED_TRACE(bad);
    try {
      app.renameFile("u", kPw, 1, bad);
      FAIL() << "sent";
    } catch (const ServiceError& e) {
      EXPECT_STREQ(e.what(),
                   "Parameter newName holds text that cannot be sent (invalid UTF-8 or a "
                   "control character)");
    }
    // The transport has not been called at all, so an empty request after each refusal shows no
    // case sent anything.
    EXPECT_EQ(transport->request, "");
  }
}

}  // namespace
}  // namespace zd
