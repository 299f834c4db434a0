// The upload address's streaming multipart reader, fed bodies cut into pieces at every position:
// TCP delivers a post in arbitrary pieces, and a boundary split between two of them must still be
// found. The reader is part of the service, so it is compiled in here from the service's sources.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../../refservice/multipart.cpp"  // NOLINT: the service is a program, not a library

namespace {

using refsvc::MultipartReader;
using refsvc::PartHeader;

struct Parsed {
  std::vector<std::string> names, filenames, contents;
  bool ok = false;
  std::string error;
};

// Feeds `body` in pieces of `piece` bytes (0: whole).
Parsed Parse(const std::string& boundary, const std::string& body, size_t piece) {
  Parsed out;
  MultipartReader reader(
      boundary,
      [&](const PartHeader& h) {
        out.names.push_back(h.name);
        out.filenames.push_back(h.filename.value_or("<none>"));
        out.contents.emplace_back();
        return true;
      },
      [&](const char* d, size_t n) {
        out.contents.back().append(d, n);
        return true;
      });
  bool ok = true;
  const size_t step = piece == 0 ? body.size() : piece;
  for (size_t at = 0; ok && at < body.size(); at += step)
    ok = reader.Feed(body.data() + at, std::min(step, body.size() - at));
  out.ok = ok && reader.Finish();
  out.error = reader.Error();
  return out;
}

// A body laid out as the client lays out a segment post; the content holds near-boundaries.
const std::string kBoundary = "--------121226161005123";
const std::string kContent = std::string("data\r\n--------12122616100\r\n-") + std::string(3, '\0') + "\r\n";
const std::string kBody = "--" + kBoundary + "\r\n" +
                          "Content-Disposition: form-data; name=\"FilePart\"; filename=\"C:\\tmp\\a.bin.part3\"\r\n"
                          "Content-Type: application/octet-stream\r\n\r\n" +
                          kContent + "\r\n--" + kBoundary + "\r\n" +
                          "Content-Disposition: form-data; name=\"resumableFileId\"\r\n\r\n1042\r\n--" + kBoundary +
                          "\r\nContent-Disposition: form-data; name=\"EmptyField\"\r\n\r\n\r\n--" + kBoundary +
                          "--\r\n";

TEST(MultipartReader, FindsPartsWhereverTheBodyIsCut) {
  for (size_t piece = 0; piece <= kBody.size(); ++piece) {
    SCOPED_TRACE("piece size " + std::to_string(piece));
    Parsed p = Parse(kBoundary, kBody, piece);
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.names, (std::vector<std::string>{"FilePart", "resumableFileId", "EmptyField"}));
    EXPECT_EQ(p.filenames[0], "C:\\tmp\\a.bin.part3");
    EXPECT_EQ(p.filenames[1], "<none>");
    EXPECT_EQ(p.contents, (std::vector<std::string>{kContent, "1042", ""}));
  }
}

TEST(MultipartReader, RefusesMalformedBodies) {
  const std::string head = "--" + kBoundary + "\r\n";
  struct Case {
    const char* name;
    std::string body;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"no closing boundary", head + "Content-Disposition: form-data; name=\"a\"\r\n\r\nxyz",
       "ends before its closing boundary"},
      {"no boundary at all", "just some bytes", "ends before its closing boundary"},
      {"part without a name", head + "Content-Disposition: form-data\r\n\r\nx\r\n--" + kBoundary + "--",
       "has no name"},
      {"part without disposition", head + "Content-Type: text/plain\r\n\r\nx\r\n--" + kBoundary + "--",
       "no Content-Disposition"},
      {"garbage after a boundary", head + "Content-Disposition: form-data; name=\"a\"\r\n\r\nx\r\n--" + kBoundary + "xx",
       "neither CR LF"},
      {"endless header block", head + std::string(20000, 'h'), "too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Parsed p = Parse(kBoundary, c.body, 7);
    EXPECT_FALSE(p.ok);
    EXPECT_NE(p.error.find(c.error), std::string::npos) << p.error;
  }
}

TEST(MultipartReader, TakesTheBoundaryFromTheContentType) {
  EXPECT_EQ(MultipartReader::BoundaryOf("multipart/form-data; boundary=--------1212"), "--------1212");
  EXPECT_EQ(MultipartReader::BoundaryOf("Multipart/Form-Data; charset=x; boundary=\"a b\""), "a b");
  EXPECT_EQ(MultipartReader::BoundaryOf("text/xml; boundary=x"), std::nullopt);
  EXPECT_EQ(MultipartReader::BoundaryOf("multipart/form-data"), std::nullopt);
}

}  // namespace
