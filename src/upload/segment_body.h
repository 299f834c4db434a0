#pragma once
// The multipart/form-data body of one segment post. The body is three pieces: the text before
// the file's bytes, the file's bytes (streamed from disk while sending, never held whole) and
// the text after them. Pure functions; any thread.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {

// "--------" followed by the instant as mmddyyhhnnsszzz in local time.
std::string MakeBoundary(std::chrono::system_clock::time_point instant);

struct SegmentBodyFields {
  std::string PartFileName;  // full local path of the posted file, sent as the file name
  // Only for a file of more than one segment: resumableFileId and resumableFirstByte.
  std::optional<int64_t> ResumableFileId;
  int64_t ResumableFirstByte = 0;
};

struct SegmentBody {
  std::string ContentType;  // "multipart/form-data; boundary=" + boundary
  std::string Head;         // up to and including the empty line before the file's bytes
  std::string Tail;         // from the CR LF after the file's bytes to the closing boundary
  // The file's bytes when they are already in memory (the same bytes as the file the post
  // names); the post then sends them instead of reading the file back.
  std::shared_ptr<const std::vector<char>> FileBytes;
  int64_t length(int64_t fileBytes) const {
    return static_cast<int64_t>(Head.size()) + fileBytes + static_cast<int64_t>(Tail.size());
  }
};

// Parts in order: "FilePart" (application/octet-stream), then resumableFileId and
// resumableFirstByte when set, then "EmptyField". Each part opens with "--" boundary CR LF;
// the body closes with CR LF "--" boundary "--" CR LF.
SegmentBody BuildSegmentBody(const std::string& boundary, const SegmentBodyFields& fields);

// A quoted header value cannot hold '"', CR or LF; they are sent percent-encoded (%22, %0D,
// %0A) so that a path containing them cannot break the part's headers.
std::string QuoteSafe(const std::string& value);

}  // namespace zd
