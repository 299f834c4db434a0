#pragma once
// Streaming reader of a multipart/form-data body: fed the body in pieces as they arrive, it
// reports each part's header and its content without ever holding the body whole. Boundaries are
// searched with memmem, so the cost per byte stays close to a copy.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace refsvc {

struct PartHeader {
  std::string name;
  std::optional<std::string> filename;  // present for a file part
};

class MultipartReader {
 public:
  using OnHeader = std::function<bool(const PartHeader&)>;
  using OnData = std::function<bool(const char* data, size_t size)>;

  MultipartReader(const std::string& boundary, OnHeader onHeader, OnData onData);

  // Takes the next piece of the body; false once the body is malformed or a callback refused.
  bool Feed(const char* data, size_t size);
  // True when the closing boundary has been read; otherwise sets the error.
  bool Finish();
  const std::string& Error() const { return error_; }

  // The boundary parameter of a "multipart/form-data; boundary=..." content type.
  static std::optional<std::string> BoundaryOf(const std::string& contentType);

 private:
  enum class State { Body, AfterDelimiter, Headers, Done, Failed };
  bool emit(const char* data, size_t size);
  bool fail(const std::string& why);
  bool parseHeaders();

  std::string delimiter_;  // CR LF "--" boundary
  OnHeader onHeader_;
  OnData onData_;
  State state_ = State::Body;
  bool inPart_ = false;   // false in the preamble
  std::string tail_;      // undecided bytes that may begin a delimiter
  std::string pending_;   // the two bytes after a delimiter, or a part's header block
  std::string error_;
};

}  // namespace refsvc
