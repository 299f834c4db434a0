/*
 * Builds the text around one segment's bytes in a multipart post: a boundary made from the clock,
 * the part headers that carry the file name percent-escaped, and a tail holding the optional
 * resume fields, an empty field and the closing boundary. The caller sends Head, then the file's
 * bytes, then Tail.
 */
#include "upload/segment_body.h"

#include <cstdio>
#include <ctime>

namespace zd {

std::string MakeBoundary(std::chrono::system_clock::time_point instant) {
  using namespace std::chrono;
  std::time_t t = system_clock::to_time_t(instant);
  std::tm tm{};
  localtime_r(&t, &tm);
  auto ms = duration_cast<milliseconds>(instant.time_since_epoch()).count() % 1000;
  // The remainder of a negative count (an instant before the epoch) is negative; adding 1000 keeps
  // the three millisecond digits between 000 and 999.
  if (ms < 0) ms += 1000;
  char buf[40];
  std::snprintf(buf, sizeof buf, "--------%02d%02d%02d%02d%02d%02d%03d", tm.tm_mon + 1, tm.tm_mday,
                tm.tm_year % 100, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
  return buf;
}

std::string QuoteSafe(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (c == '"')
      out += "%22";
    else if (c == '\r')
      out += "%0D";
    else if (c == '\n')
      out += "%0A";
    else
      out += c;
  }
  return out;
}

static void AddField(std::string& out, const std::string& boundary, const std::string& name,
                     const std::string& value) {
  out += "--" + boundary + "\r\n";
  out += "Content-Disposition: form-data; name=\"" + name + "\"\r\n";
  out += "\r\n";
  out += value + "\r\n";
}

SegmentBody BuildSegmentBody(const std::string& boundary, const SegmentBodyFields& fields) {
  SegmentBody body;
  body.ContentType = "multipart/form-data; boundary=" + boundary;
  body.Head = "--" + boundary + "\r\n";
  body.Head += "Content-Disposition: form-data; name=\"FilePart\"; filename=\"" +
               QuoteSafe(fields.PartFileName) + "\"\r\n";
  body.Head += "Content-Type: application/octet-stream\r\n";
  body.Head += "\r\n";
  // This CR LF ends the file's bytes, so the next part's "--" boundary line begins the delimiter
  // that follows them.
  body.Tail = "\r\n";
  if (fields.ResumableFileId) {
    AddField(body.Tail, boundary, "resumableFileId", std::to_string(*fields.ResumableFileId));
    AddField(body.Tail, boundary, "resumableFirstByte", std::to_string(fields.ResumableFirstByte));
  }
  AddField(body.Tail, boundary, "EmptyField", "");
  body.Tail += "\r\n--" + boundary + "--\r\n";
  return body;
}

}  // namespace zd
