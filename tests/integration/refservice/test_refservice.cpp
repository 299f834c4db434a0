// The reference service seen from the wire: raw SOAP requests and multipart posts, written here
// by hand so that these tests share nothing with the client's own SOAP and upload code.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>

#include <build_config.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/refservice_fixture.h"

namespace {

using zd::test::RefService;

constexpr const char* kLogin = "demo@example.com";

// OpenSSL's EVP_Digest hashes with MD5 and sets n to the digest length, 16 for MD5, so the hex
// string has 32 upper-case characters, high nibble first.
std::string Md5Hex(const std::string& data) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EVP_Digest(data.data(), data.size(), d, &n, EVP_md5(), nullptr);
  static const char* digits = "0123456789ABCDEF";
  std::string hex;
  for (unsigned i = 0; i < n; ++i) {
    // The high nibble comes first, so the byte 0xA7 is written as "A7".
    hex += digits[d[i] >> 4];
    hex += digits[d[i] & 15];
  }
  return hex;
}

// The password form the client sends: salt first, then the password, as upper-case hex.
std::string PasswordForm(const std::string& plain) {
  // The fixed salt string goes before the plain password and "md5:" before the hex, so "demo"
  // always gives the same value. A different password such as "wrong" gives another value, which
  // the rejection checks rely on.
  return "md5:" + Md5Hex("3c9a51e07b2d46f8a1e5c08d94b7f263" + plain);
}

// The value is pasted in verbatim, so callers must escape XML themselves, as the "Photos &amp;
// more" folder name does. For example, Str("name", "a") gives <name
// xsi:type="xsd:string">a</name>.
std::string Str(const std::string& name, const std::string& value) {
  return "<" + name + " xsi:type=\"xsd:string\">" + value + "</" + name + ">";
}
// The value is written in decimal by std::to_string, with xsi:type xsd:long, which the service
// checks for numeric parameters.
std::string Long(const std::string& name, long long value) {
  return "<" + name + " xsi:type=\"xsd:long\">" + std::to_string(value) + "</" + name + ">";
}
// Every authenticated call starts with these two elements; the defaults are the demo account and
// its password "demo".
std::string Creds(const std::string& login = kLogin, const std::string& password = "demo") {
  return Str("login", login) + Str("password", PasswordForm(password));
}

// Wraps params in a SOAP 1.1 RPC-encoded envelope with the operation element in namespace ns.
// Passing another ns lets a test provoke the namespace fault.
std::string Envelope(const std::string& op, const std::string& params,
                     const std::string& ns = zd::build::kInterfaceNamespace) {
  return "<?xml version=\"1.0\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
         " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
         " xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\"><SOAP-ENV:Body"
         " SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><NS1:" +
         op + " xmlns:NS1=\"" + ns + "\">" + params + "</NS1:" + op + "></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// "&amp;" is replaced last, so "&amp;lt;" becomes "&lt;" and is not decoded twice.
std::string Unescape(std::string s) {
  for (auto [from, to] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}}) {
    // The one-character replacement is skipped past with at += 1, so its result is never scanned
    // again.
    for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += 1) s.replace(at, std::strlen(from), to);
  }
  return s;
}

// One reply from the service, kept as raw status, content type and body so tests can inspect the
// wire form.
struct Answer {
  int status = 0;  // 0: no answer (connection closed)
  std::string contentType;
  std::string body;

  // Text of the first element whose name ends with `name` ("Return" finds the result).
  std::string text(const std::string& name) const {
    // Every occurrence of name in the body is tried in turn, so a prefixed tag such as NS1:Return
    // is found too.
    size_t at = 0;
    while ((at = body.find(name, at)) != std::string::npos) {
      size_t gt = body.find('>', at);
      // A match counts only if the tag name ends right there, so "Return" does not match
      // "ReturnValue".
      if (body[at + name.size()] == '>' || body[at + name.size()] == ' ') {
        // A '/' just before the tag's '>' marks a self-closing element, whose text is empty.
        if (body[gt - 1] == '/') return {};
        // The text runs from the tag's '>' to the next '<'.
        return Unescape(body.substr(gt + 1, body.find('<', gt) - gt - 1));
      }
      at = gt;
    }
    // A missing element yields a visible marker instead of "", so an expectation of "" or "true"
    // fails rather than passing by accident.
    return "<missing " + name + ">";
  }
  std::string fault() const { return text("faultstring"); }
};

// The request goes to the loopback port with an empty quoted SOAPAction header and text/xml, as a
// SOAP 1.1 client sends it. The 30-second read timeout bounds the injected delay fault.
Answer Post(const RefService& svc, const std::string& body) {
  httplib::Client cli("127.0.0.1", svc.port());
  cli.set_read_timeout(30);
  auto res = cli.Post(zd::build::kServicePath, {{"SOAPAction", "\"\""}}, body, "text/xml");
  // With no response, as for a dropped connection, the default Answer with status 0 is returned.
  if (!res) return {};
  return {res->status, res->get_header_value("Content-Type"), res->body};
}

Answer Call(const RefService& svc, const std::string& op, const std::string& params) {
  return Post(svc, Envelope(op, params));
}

long long TopFolder(const RefService& svc) {
  // The admin reply starts with "id=", so substr(3) skips those three characters and stoll stops
  // at the newline; "id=7\nsize=..." gives 7.
  return std::stoll(svc.admin("/admin/item?login=demo@example.com&path=/").substr(3));
}

// One multipart post of the upload address, laid out as the client lays it out.
Answer PostSegment(const RefService& svc, const std::string& url, const std::string& fileName,
                   const std::string& bytes, long long fileId = -1, long long first = -1) {
  // FilePart always comes first and EmptyField last. The two resumable fields are added only when
  // fileId is non-negative, so fileId -1 posts a whole file in one piece.
  httplib::MultipartFormDataItems items = {{"FilePart", bytes, fileName, "application/octet-stream"}};
  if (fileId >= 0) {
    items.push_back({"resumableFileId", std::to_string(fileId), "", ""});
    items.push_back({"resumableFirstByte", std::to_string(first), "", ""});
  }
  items.push_back({"EmptyField", "", "", ""});
  httplib::Client cli("127.0.0.1", svc.port());
  const std::string path = url.substr(url.find('/', std::string("http://").size()));
  auto res = cli.Post(path.c_str(), items);
  if (!res) return {};
  return {res->status, res->get_header_value("Content-Type"), res->body};
}

std::string UploadUrl(const RefService& svc, long long folder) {
  // The target folder is bound to the session key here; the post itself never names a folder.
  const std::string key = Call(svc, "createUploadSessionKey", Creds() + Long("dirID", folder)).text("Return");
  // The form URL is asked for data center 1 with that key.
  return Call(svc, "getUploadFormUrl",
              "<dataCenterID xsi:type=\"xsd:int\">1</dataCenterID>" + Str("sessionKey", key))
      .text("Return");
}

bool Accepted(const Answer& a) {
  // Refused posts are also answered with status 200, so acceptance is told by the success text in
  // the body.
  return a.status == 200 && a.body.find("Your upload has successfully completed") != std::string::npos;
}

std::string RandomBytes(size_t n) {
  // The fixed seed 7 gives the same bytes on every run; each byte is the low 8 bits of one
  // generator output.
  std::mt19937 rng(7);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

TEST(RefService, AnswersTheClientsRequestForm) {
  RefService svc;
  Answer ok = Call(svc, "isExistsLoginPassword", Creds());
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.text("Return"), "true");
  EXPECT_EQ(Call(svc, "isExistsLoginPassword", Creds(kLogin, "wrong")).text("Return"), "false");
  EXPECT_EQ(Call(svc, "isAccountActive", Creds()).text("Return"), "true");
  // 2LL << 30 is 2147483648 bytes, the largest file size a new account is expected to report.
  EXPECT_EQ(Call(svc, "getMaxFileSize", Creds()).text("Return"), std::to_string(2LL << 30));

  // This creates a second, banned account with 5000 bytes of space through the admin interface,
  // without SOAP.
  svc.admin("/admin/account?login=other@example.com&password=pw&banned=1&spaceLimit=5000");
  EXPECT_EQ(Call(svc, "isAccountBanned", Creds("other@example.com", "pw")).text("Return"), "true");
  EXPECT_EQ(Call(svc, "getFreeSpace", Creds("other@example.com", "pw")).text("Return"), "5000");
  // The right login with another account's password gets a fault, not a "false" return.
  EXPECT_EQ(Call(svc, "getFreeSpace", Creds("other@example.com", "demo")).fault(), "Invalid login or password");

  // Both settings are service-wide, and the two calls below take no credentials, hence the empty
  // params.
  svc.admin("/admin/right-upload?value=0");
  svc.admin("/admin/version?value=300");
  EXPECT_EQ(Call(svc, "hasRightUpload", "").text("Return"), "false");
  EXPECT_EQ(Call(svc, "getCurrentZoroduzoVersion", "").text("Return"), "300");
}

TEST(RefService, RefusesMalformedRequestsWithAFaultNamingTheProblem) {
  RefService svc;
  // A valid getItems parameter list, used where only the envelope is broken.
  const std::string goodParams = Creds() + Long("dirID", 1);
  struct Case {
    const char* name;
    std::string body;
    const char* faultPart;
  };
  const std::vector<Case> cases = {
      {"wrong namespace", Envelope("getItems", goodParams, "urn:other"), "in namespace 'urn:other'"},
      {"misnamed parameter", Envelope("getItems", Creds() + Long("dirId", 1)), "Unexpected parameter 'dirId'"},
      {"missing parameter", Envelope("getItems", Creds()), "Parameter 'dirID' of getItems is missing"},
      {"wrong xsi:type", Envelope("getItems", Creds() + Str("dirID", "1")), "has xsi:type 'xsd:string'"},
      {"no xsi:type", Envelope("getItems", Creds() + "<dirID>1</dirID>"), "has no xsi:type"},
      {"not a number", Envelope("getItems", Creds() + "<dirID xsi:type=\"xsd:long\">1x</dirID>"),
       "not a valid xsd:long"},
      {"array length differs",
       Envelope("pasteFilesDirs", Creds() + Long("toFolderId", 1) +
                                      "<makeCopy xsi:type=\"xsd:boolean\">true</makeCopy>"
                                      "<fileIds xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:long[2]\">"
                                      "<item>5</item></fileIds><dirIds xsi:type=\"SOAP-ENC:Array\""
                                      " SOAP-ENC:arrayType=\"xsd:long[0]\"/>"),
       "declares 2 items but holds 1"},
      {"unknown operation", Envelope("getEverything", Creds()), "No such operation"},
      {"not XML", "this is not XML", "not well-formed XML"},
      {"document type", Envelope("getItems", goodParams).insert(21, "<!DOCTYPE x [<!ENTITY a \"aaaa\">]>"),
       "document type declaration"},
      {"no envelope", "<Envelope/>", "root element must be Envelope"},
  };
  // Each case breaks one thing. The "document type" case inserts at offset 21, the length of the
  // XML declaration, so the DOCTYPE sits just before the envelope.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Answer a = Post(svc, c.body);
    // Every malformed request gets HTTP 500 with a faultstring naming the problem.
    EXPECT_EQ(a.status, 500);
    EXPECT_NE(a.fault().find(c.faultPart), std::string::npos) << a.fault();
  }
}

TEST(RefService, AnswersArraysInlineOrByReference) {
  for (bool href : {false, true}) {
    SCOPED_TRACE(href ? "href" : "inline");
    // The service runs once inline and once with "--href"; the two array checks below must flip
    // with it.
    RefService svc(href ? std::vector<std::string>{"--href"} : std::vector<std::string>{});
    const long long top = TopFolder(svc);
    EXPECT_EQ(Call(svc, "createNewFolder", Creds() + Long("dirID", top) + Str("folderName", "Photos &amp; more"))
                  .status,
              200);
    Answer a = Call(svc, "getAllFolders", Creds());
    // The array declares two items: the top folder and the new Photos folder.
    EXPECT_NE(a.body.find("AccountItem[2]"), std::string::npos);
    // A parentId of -1 marks the top folder.
    EXPECT_NE(a.body.find("<parentId xsi:type=\"xsd:long\">-1</parentId>"), std::string::npos);
    // The escaped name comes back escaped the same way it was sent.
    EXPECT_NE(a.body.find("Photos &amp; more"), std::string::npos);
    EXPECT_EQ(a.body.find("<item href=\"#id1\"/>") != std::string::npos, href);
    EXPECT_EQ(a.body.find("<multiRef id=\"id1\"") != std::string::npos, href);
  }
}

TEST(RefService, SegmentedUploadIsFinishedOnlyWhenCompleteWithTheRightMd5) {
  RefService svc;
  const long long top = TopFolder(svc);
  const std::string data = RandomBytes(250000);
  // 250000 bytes at 102400 per segment make three segments: 0 and 1 are full, and segment 2 holds
  // the last 45200 bytes from offset 204800.
  const long long id = std::stoll(Call(svc, "uploadStartFile", Creds() + Long("dirID", top) +
                                                                   Str("name", "report.pdf") +
                                                                   Long("fullSize", data.size()))
                                      .text("Return"));
  EXPECT_EQ(Call(svc, "uploadStartedFileExists", Creds() + Long("fileId", id)).text("Return"), "true");
  const std::string url = UploadUrl(svc, top);
  ASSERT_NE(url.find("/upload?dc=1"), std::string::npos) << url;

  // Segments arrive in any order and may be posted again; the last one is missing at first.
  auto post = [&](int k, const std::string& bytes) {
    // Each post carries the client's ".partK" file name and the first-byte offset k * 102400.
    Answer a = PostSegment(svc, url, "/home/u/incompleted/report.pdf.part" + std::to_string(k), bytes, id, k * 102400);
    EXPECT_TRUE(Accepted(a)) << a.body;
  };
  auto finish = [&](const std::string& md5) {
    return Call(svc, "uploadFinishFile", Creds() + Long("fileId", id) + Str("md5", md5)).text("Return");
  };
  const std::string md5 = Md5Hex(data);
  post(1, data.substr(102400, 102400));
  // Segment 0 is first sent as filler bytes and replaced by the real bytes later.
  post(0, std::string(102400, 'x'));
  // With segment 2 still missing, the finish is refused as incomplete.
  EXPECT_NE(finish(md5).find("Upload incomplete"), std::string::npos);
  post(2, data.substr(204800));
  post(0, data.substr(0, 102400));  // rewrites bytes the service has already digested
  // A wrong MD5 is refused even with every byte present. The file stays unfinished, so the next
  // finish can still succeed, shown by its empty return.
  EXPECT_NE(finish(Md5Hex("other")).find("MD5 mismatch"), std::string::npos);
  EXPECT_EQ(finish(md5), "");

  EXPECT_EQ(svc.admin("/admin/item?login=demo@example.com&path=/report.pdf"),
            "id=" + std::to_string(id) + "\nsize=250000\ndirectory=0\ncomplete=1\n");
  EXPECT_TRUE(svc.admin("/admin/content?id=" + std::to_string(id)) == data);
  const std::string counters = svc.admin("/admin/counters");
  // Four posts were accepted: 102400 * 3 + 45200 = 352400 bytes, and finish was called three
  // times.
  EXPECT_NE(counters.find("upload.accepted=4\n"), std::string::npos) << counters;
  EXPECT_NE(counters.find("upload.bytes=352400\n"), std::string::npos) << counters;
  EXPECT_NE(counters.find("soap.uploadFinishFile=3\n"), std::string::npos) << counters;
  // A finished file no longer counts as started.
  EXPECT_EQ(Call(svc, "uploadStartedFileExists", Creds() + Long("fileId", id)).text("Return"), "false");
}

// The service digests segments from memory as they arrive, whatever their order; only a segment
// too large to keep in memory, or bytes rewritten after they were digested, are read back from
// the stored file.
TEST(RefService, DigestsSegmentsFromMemoryInAnyOrder) {
  constexpr long long kSeg = 100000;
  // 5 * 100000 - 123 = 499877 bytes: five segments, the last one 99877 bytes long.
  const std::string small = RandomBytes(5 * kSeg - 123);
  // 17 << 20 = 17825792 bytes with a segment size 1000 bytes smaller, so segment 0 holds 17824792
  // bytes and segment 1 the last 1000.
  const std::string large = RandomBytes(17 << 20);  // one segment over the in-memory size
  struct Case {
    const char* name;
    const std::string* data;
    long long segment;
    std::vector<int> order;  // segment numbers as posted; a repeat posts the segment again
    long long readBack;      // bytes the finish had to read from the stored file
  } cases[] = {
      {"in order", &small, kSeg, {0, 1, 2, 3, 4}, 0},
      {"reversed", &small, kSeg, {4, 3, 2, 1, 0}, 0},
      {"interleaved, a kept one posted again", &small, kSeg, {1, 0, 3, 3, 2, 4}, 0},
      {"a digested one posted again", &small, kSeg, {0, 1, 0, 2, 3, 4}, 5 * kSeg - 123},
      {"spooled to disk", &large, (17 << 20) - 1000, {1, 0}, (17 << 20) - 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RefService svc;
    const long long top = TopFolder(svc);
    const std::string& data = *c.data;
    const long long id = std::stoll(Call(svc, "uploadStartFile", Creds() + Long("dirID", top) +
                                                                     Str("name", "movie.bin") +
                                                                     Long("fullSize", data.size()))
                                        .text("Return"));
    const std::string url = UploadUrl(svc, top);
    // For the last segment, substr stops at the end of data, so it may be shorter than c.segment.
    for (int k : c.order) {
      Answer a = PostSegment(svc, url, "/tmp/movie.bin.part" + std::to_string(k),
                             data.substr(k * c.segment, c.segment), id, k * c.segment);
      ASSERT_TRUE(Accepted(a)) << a.body;
    }
    EXPECT_EQ(Call(svc, "uploadFinishFile", Creds() + Long("fileId", id) + Str("md5", Md5Hex(data)))
                  .text("Return"),
              "");
    const std::string counters = svc.admin("/admin/counters");
    // The trailing "\n" keeps "=0" from matching a larger number such as "=017".
    EXPECT_NE(counters.find("digest.readback.bytes=" + std::to_string(c.readBack) + "\n"),
              std::string::npos)
        << counters;
  }
}

TEST(RefService, WholeFilePostsEmptyFilesAndCancel) {
  RefService svc;
  const long long top = TopFolder(svc);
  const std::string url = UploadUrl(svc, top);
  // Without resumable fields, the post stores a whole file under the last part of its path,
  // notes.txt, in the session's folder.
  EXPECT_TRUE(Accepted(PostSegment(svc, url, "/home/u/Documents/notes.txt", "hello")));
  EXPECT_NE(Call(svc, "getItems", Creds() + Long("dirID", top)).body.find(">notes.txt<"), std::string::npos);

  const long long id = std::stoll(
      Call(svc, "uploadStartFile", Creds() + Long("dirID", top) + Str("name", "big.iso") + Long("fullSize", 1000))
          .text("Return"));
  // The cancelled id is used again at the end; a second cancel of it must fault.
  EXPECT_EQ(Call(svc, "uploadCancelFile", Creds() + Long("fileId", id)).status, 200);
  // An empty file has no segments: it is registered and finished at once.
  const long long empty = std::stoll(
      Call(svc, "uploadStartFile", Creds() + Long("dirID", top) + Str("name", "empty.txt") + Long("fullSize", 0))
          .text("Return"));
  // The MD5 of the empty string finishes a zero-size file.
  EXPECT_EQ(Call(svc, "uploadFinishFile", Creds() + Long("fileId", empty) + Str("md5", Md5Hex(""))).text("Return"), "");
  EXPECT_NE(Call(svc, "uploadCancelFile", Creds() + Long("fileId", id)).fault().find("uploadCancelFile no file"),
            std::string::npos);
}

TEST(RefService, PastesRenamesAndDeletesWithinTheAccount) {
  RefService svc;
  const long long top = TopFolder(svc);
  auto folder = [&](long long parent, const std::string& name) {
    return std::stoll(
        Call(svc, "createNewFolder", Creds() + Long("dirID", parent) + Str("folderName", name)).text("Return"));
  };
  // The declared arrayType length always equals the number of items, unlike the malformed case
  // above.
  auto ids = [](const std::string& name, std::vector<long long> v) {
    std::string x = "<" + name + " xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:long[" +
                    std::to_string(v.size()) + "]\">";
    for (long long id : v) x += "<item>" + std::to_string(id) + "</item>";
    return x + "</" + name + ">";
  };
  // Returns "" on success and a non-empty message on refusal.
  auto paste = [&](long long to, bool copy, std::vector<long long> files, std::vector<long long> dirs) {
    return Call(svc, "pasteFilesDirs",
                Creds() + Long("toFolderId", to) + "<makeCopy xsi:type=\"xsd:boolean\">" +
                    (copy ? "true" : "false") + "</makeCopy>" + ids("fileIds", files) + ids("dirIds", dirs))
        .text("Return");
  };
  const long long a = folder(top, "A"), b = folder(a, "B");
  // Names are matched without regard to case here, so creating "a" returns the id of "A".
  EXPECT_EQ(folder(top, "a"), a) << "a folder upload merges into the folder of that name";
  // creatNewFolder, given a name already present, returns "false" instead of an id.
  EXPECT_EQ(Call(svc, "creatNewFolder", Creds() + Long("dirID", top) + Str("folderName", "A")).text("Return"), "false");
  ASSERT_TRUE(Accepted(PostSegment(svc, UploadUrl(svc, b), "/home/u/f.txt", "content")));
  // substr(3) skips "id=", and stoll stops at the newline.
  const long long f = std::stoll(svc.admin("/admin/item?login=demo@example.com&path=/A/B/f.txt").substr(3));

  // Moving A into B, its own sub-folder, is refused.
  EXPECT_NE(paste(b, false, {}, {a}), "") << "a folder cannot go below itself";
  // This copies f to the top folder as /f.txt and copies B with its f.txt to /B.
  EXPECT_EQ(paste(top, true, {f}, {b}), "");
  // f.txt now exists in the top folder, so a second copy there is refused.
  EXPECT_NE(paste(top, true, {f}, {}), "") << "the name is taken in the target";
  const std::string copied = svc.admin("/admin/item?login=demo@example.com&path=/B/f.txt");
  // The id sits between "id=" and the first newline; the copy has its own id but the same content.
  EXPECT_EQ(svc.admin("/admin/content?id=" + copied.substr(3, copied.find('\n') - 3)), "content");
  // A move without copy puts f into A as /A/f.txt.
  EXPECT_EQ(paste(a, false, {f}, {}), "");
  EXPECT_EQ(svc.admin("/admin/item?login=demo@example.com&path=/A/f.txt").substr(0, 3), "id=");

  EXPECT_EQ(Call(svc, "renameFile", Creds() + Long("fileID", f) + Str("newName", "g.txt")).status, 200);
  // A holds B, so renaming the new folder C to "b" is refused.
  EXPECT_NE(Call(svc, "renameFolder", Creds() + Long("dirID", folder(a, "C")) + Str("newName", "b")).fault()
                .find("already exists"),
            std::string::npos);
  EXPECT_EQ(Call(svc, "deleteFolder", Creds() + Long("dirID", a)).status, 200);
  // Deleting A removes its subtree too, so the admin lookup of /A throws.
  EXPECT_THROW(svc.admin("/admin/item?login=demo@example.com&path=/A"), std::runtime_error);
  EXPECT_EQ(Call(svc, "getAllFolders", Creds()).body.find(">A<"), std::string::npos);
}

TEST(RefService, RefusesUnsafeInput) {
  RefService svc;
  const long long top = TopFolder(svc);
  svc.admin("/admin/account?login=other@example.com&password=pw");
  // The other account's top folder is the target for the cross-account cases below.
  const long long otherTop = std::stoll(svc.admin("/admin/item?login=other@example.com&path=/").substr(3));
  // A started but unfinished 10-byte file, used both for renaming and as the target of the upload
  // cases.
  const long long unfinished = std::stoll(
      Call(svc, "uploadStartFile", Creds() + Long("dirID", top) + Str("name", "a.bin") + Long("fullSize", 10))
          .text("Return"));
  const std::string url = UploadUrl(svc, top);

  struct SoapCase {
    const char* name;
    std::string op, params, faultPart;
  };
  // "&#1;" refers to character U+0001, which XML 1.0 does not allow, so that request is not
  // well-formed. 3LL << 30 exceeds the 2LL << 30 default limit checked earlier.
  const std::vector<SoapCase> soapCases = {
      {"slash in folder name", "creatNewFolder", Creds() + Long("dirID", top) + Str("folderName", "a/b"),
       "path separator"},
      {"dot-dot folder name", "createNewFolder", Creds() + Long("dirID", top) + Str("folderName", ".."),
       "not allowed"},
      {"backslash in file name", "uploadStartFile",
       Creds() + Long("dirID", top) + Str("name", "..\\x") + Long("fullSize", 1), "path separator"},
      {"control character", "renameFile", Creds() + Long("fileID", unfinished) + Str("newName", "a&#1;b"),
       "not well-formed"},
      {"folder of another account", "getItems", Creds() + Long("dirID", otherTop), "No folder"},
      {"upload into another account", "createUploadSessionKey", Creds() + Long("dirID", otherTop), "No folder"},
      {"file over the size limit", "uploadStartFile",
       Creds() + Long("dirID", top) + Str("name", "x") + Long("fullSize", 3LL << 30), "exceeds the limit"},
      {"top folder deleted", "deleteFolder", Creds() + Long("dirID", top), "cannot be deleted"},
  };
  for (const auto& c : soapCases) {
    SCOPED_TRACE(c.name);
    Answer a = Call(svc, c.op, c.params);
    EXPECT_EQ(a.status, 500);
    EXPECT_NE(a.fault().find(c.faultPart), std::string::npos) << a.fault();
  }

  struct UploadCase {
    const char* name;
    std::string fileName, bytes;
    long long fileId, first;
  };
  // 10 bytes at offset 5 would end at byte 15 of a 10-byte file. The file name with a NUL uses an
  // explicit length of 10, so the NUL stays in the string.
  const std::vector<UploadCase> uploadCases = {
      {"bytes past the end of the file", "/x/a.bin.part1", "0123456789", unfinished, 5},
      {"negative offset", "/x/a.bin.part0", "0", unfinished, -1},
      {"file of nobody", "/x/a.bin.part0", "0", 999999, 0},
      {"whole file named dot-dot", "/x/..", "0", -1, -1},
      {"NUL byte in the file name", std::string("/x/a\0b.txt", 10), "0", -1, -1},
  };
  for (const auto& c : uploadCases) {
    SCOPED_TRACE(c.name);
    Answer a = PostSegment(svc, url, c.fileName, c.bytes, c.fileId, c.first);
    // Refusals still come back as HTTP 200, told apart only by the body text.
    EXPECT_EQ(a.status, 200);
    EXPECT_FALSE(Accepted(a));
    EXPECT_NE(a.body.find("Upload refused"), std::string::npos) << a.body;
  }

  httplib::Client cli("127.0.0.1", svc.port());
  // The body has a boundary but no headers and no closing boundary; such a malformed body gets
  // HTTP 400, not the 200 refusal page.
  auto bad = cli.Post(url.substr(url.find("/upload")).c_str(), "--X\r\nnonsense", "multipart/form-data; boundary=X");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 400);
  // Lowering the demo account's limit to 10 bytes makes an 11-byte whole-file post too large, also
  // answered with 400.
  svc.admin("/admin/account?login=demo@example.com&password=demo&maxFileSize=10");
  Answer oversized = PostSegment(svc, url, "/x/big.bin", std::string(11, 'b'));
  EXPECT_EQ(oversized.status, 400);
  EXPECT_NE(oversized.body.find("larger than the largest file allowed"), std::string::npos) << oversized.body;
  // No post in this test was accepted.
  EXPECT_EQ(svc.admin("/admin/counters").find("upload.accepted=0\n") != std::string::npos, true);
}

TEST(RefService, InjectedFaultsHitTheNextCallsThenStop) {
  RefService svc;
  struct Case {
    const char* kind;
    int status;
    const char* contentType;
  };
  const std::vector<Case> cases = {
      {"fault", 500, "text/xml"}, {"http500", 500, "text/xml"}, {"http404", 404, "text/html"},
      {"html", 200, "text/html"}, {"drop", 0, ""},              {"delay", 200, "text/xml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // n=2 aims the fault at the next two isAccountActive calls only, so the third call in each
    // round answers normally.
    svc.admin(std::string("/admin/fail?op=isAccountActive&n=2&ms=1&kind=") + c.kind);
    for (int i = 0; i < 2; ++i) {
      Answer a = Call(svc, "isAccountActive", Creds());
      EXPECT_EQ(a.status, c.status);
      // rfind(prefix, 0) == 0 checks that the content type starts with the expected text. A
      // dropped connection has an empty type, which the empty expected prefix matches.
      EXPECT_EQ(a.contentType.rfind(c.contentType, 0), 0u) << a.contentType;
      // Of all the kinds, only "delay" still yields the real answer.
      EXPECT_EQ(a.text("Return") == "true", std::string(c.kind) == "delay");
    }
    EXPECT_EQ(Call(svc, "isAccountActive", Creds()).text("Return"), "true");
  }
  // 6 kinds times 3 calls gives 18, so faulted and dropped calls are counted too.
  EXPECT_NE(svc.admin("/admin/counters").find("soap.isAccountActive=18\n"), std::string::npos);

  // Upload faults can be aimed at one segment of one file.
  const long long top = TopFolder(svc);
  const long long id = std::stoll(
      Call(svc, "uploadStartFile", Creds() + Long("dirID", top) + Str("name", "f") + Long("fullSize", 4))
          .text("Return"));
  const std::string url = UploadUrl(svc, top);
  // The refuse fault targets only this file's segment at byte 2; the drop fault targets byte 0 of
  // any file. With n=1, each hits once.
  svc.admin("/admin/upload-fail?n=1&kind=refuse&fileId=" + std::to_string(id) + "&first=2");
  svc.admin("/admin/upload-fail?n=1&kind=drop&first=0");
  // The first post of segment 0 is dropped (status 0), and its repeat is accepted.
  EXPECT_EQ(PostSegment(svc, url, "/f.part0", "ab", id, 0).status, 0);
  EXPECT_TRUE(Accepted(PostSegment(svc, url, "/f.part0", "ab", id, 0)));
  Answer refused = PostSegment(svc, url, "/f.part1", "cd", id, 2);
  EXPECT_EQ(refused.status, 200);
  EXPECT_FALSE(Accepted(refused));
  EXPECT_TRUE(Accepted(PostSegment(svc, url, "/f.part1", "cd", id, 2)));

  // With rate 1 and scope soap, the SOAP call below is dropped, while the upload post after it is
  // still accepted.
  svc.admin("/admin/chaos?rate=1&seed=3&scope=soap");
  EXPECT_EQ(Call(svc, "isAccountActive", Creds()).status, 0);
  EXPECT_TRUE(Accepted(PostSegment(svc, url, "/f.part1", "cd", id, 2)));
  // After the reset, SOAP calls answer normally again.
  svc.admin("/admin/reset-faults");
  EXPECT_EQ(Call(svc, "isAccountActive", Creds()).text("Return"), "true");
}

}  // namespace
