/*
 * Parses a multipart/form-data body as it arrives in chunks of any size, calling onHeader once for
 * each part and onData with that part's content. Feed runs a state machine: Body looks for the
 * delimiter "\r\n--boundary", AfterDelimiter reads the two bytes that either start the next part
 * or close the body with "--", and Headers collects a part's header block up to its blank line.
 * Body bytes that might begin a delimiter are held back in tail_, and header bytes in pending_,
 * across calls. Finish tells whether the closing boundary was reached.
 */
#include "multipart.h"

#include <string.h>

#include <algorithm>
#include <cctype>

namespace refsvc {

namespace {

// A part whose header block grows past this many bytes without a blank line fails.
constexpr size_t kMaxHeaderBlock = 16 * 1024;

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Value of parameter `key` (name="...") in a Content-Disposition value; quotes are taken
// literally up to the next quote, so Windows paths with backslashes survive.
std::optional<std::string> param(const std::string& value, const std::string& key) {
  const std::string lv = lower(value);
  for (size_t at = 0; (at = lv.find(key, at)) != std::string::npos; at += key.size()) {
    // A match must start the value or follow ';', a space or a tab, so searching for "name" does
    // not match inside "filename".
    if (at > 0 && lv[at - 1] != ';' && lv[at - 1] != ' ' && lv[at - 1] != '\t') continue;
    size_t eq = at + key.size();
    while (eq < value.size() && value[eq] == ' ') ++eq;
    if (eq >= value.size() || value[eq] != '=') continue;
    size_t v = eq + 1;
    while (v < value.size() && value[v] == ' ') ++v;
    if (v < value.size() && value[v] == '"') {
      size_t end = value.find('"', v + 1);
      // An unclosed quote gives no value rather than the rest of the line.
      if (end == std::string::npos) return std::nullopt;
      return value.substr(v + 1, end - v - 1);
    }
    // Unquoted values run to the next ';' with trailing blanks dropped, so "name=f ; x" gives "f".
    size_t end = value.find(';', v);
    std::string raw = value.substr(v, end == std::string::npos ? std::string::npos : end - v);
    while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\t')) raw.pop_back();
    return raw;
  }
  return std::nullopt;
}

}  // namespace

MultipartReader::MultipartReader(const std::string& boundary, OnHeader onHeader, OnData onData)
    : delimiter_("\r\n--" + boundary), onHeader_(std::move(onHeader)), onData_(std::move(onData)) {
  // The first boundary line has no CR LF before it; pretend it had one.
  tail_ = "\r\n";
}

std::optional<std::string> MultipartReader::BoundaryOf(const std::string& contentType) {
  if (lower(contentType).rfind("multipart/form-data", 0) != 0) return std::nullopt;
  auto b = param(contentType, "boundary");
  // Boundaries that are empty or longer than 200 characters are refused.
  if (!b || b->empty() || b->size() > 200) return std::nullopt;
  return b;
}

bool MultipartReader::fail(const std::string& why) {
  // Only the first error is kept, so a later call to fail does not replace the cause.
  if (state_ != State::Failed) error_ = why;
  state_ = State::Failed;
  return false;
}

bool MultipartReader::emit(const char* data, size_t size) {
  if (!inPart_ || size == 0) return true;  // preamble bytes are ignored
  if (!onData_(data, size)) return fail("the part's content was refused");
  return true;
}

bool MultipartReader::parseHeaders() {
  PartHeader h;
  bool disposition = false;
  size_t start = 0;
  while (start < pending_.size()) {
    size_t end = pending_.find("\r\n", start);
    if (end == std::string::npos) end = pending_.size();
    std::string line = pending_.substr(start, end - start);
    start = end + 2;
    auto colon = line.find(':');
    if (colon == std::string::npos) return fail("a part header line has no colon");
    // Other headers are skipped but still need a colon; if several Content-Disposition lines
    // appear, the last one wins.
    if (lower(line.substr(0, colon)) != "content-disposition") continue;
    std::string value = line.substr(colon + 1);
    if (lower(value).find("form-data") == std::string::npos) return fail("a part is not form-data");
    auto name = param(value, "name");
    if (!name) return fail("a part has no name");
    h.name = *name;
    h.filename = param(value, "filename");
    disposition = true;
  }
  if (!disposition) return fail("a part has no Content-Disposition");
  inPart_ = true;
  if (!onHeader_(h)) return fail("part '" + h.name + "' was refused");
  return true;
}

bool MultipartReader::Feed(const char* p, size_t n) {
  const size_t dl = delimiter_.size();
  while (n > 0) {
    switch (state_) {
      case State::Failed: return false;
      case State::Done: return true;  // the epilogue is ignored
      case State::Body: {
        if (!tail_.empty()) {
          // A delimiter may begin in the held-back bytes: look at them with the next bytes.
          const size_t take = std::min(n, dl - 1);
          std::string j = tail_;
          j.append(p, take);
          const size_t f = j.find(delimiter_);
          if (f != std::string::npos) {
            // With boundary "xyz" (delimiter "\r\n--xyz", 7 bytes) and the initial tail "\r\n", a
            // body starting "--xyz\r\n" gives j "\r\n--xyz\r", f 0 and used 0 + 7 - 2 = 5, so
            // exactly "--xyz" of the new bytes is consumed.
            const size_t used = f + dl - tail_.size();
            if (!emit(j.data(), f)) return false;
            tail_.clear();
            p += used;
            n -= used;
            state_ = State::AfterDelimiter;
            pending_.clear();
            break;
          }
          // The input ran out before dl - 1 new bytes arrived, so the end of j may still start a
          // delimiter.
          if (take < dl - 1) {  // too few bytes to decide: keep the undecided end
            const size_t keep = std::min(j.size(), dl - 1);
            if (!emit(j.data(), j.size() - keep)) return false;
            tail_ = j.substr(j.size() - keep);
            p += take;
            n -= take;
            break;
          }
          // j held dl - 1 new bytes, enough for any delimiter that starts inside tail_ to appear
          // whole, so with no match the held bytes are content.
          if (!emit(tail_.data(), tail_.size())) return false;
          tail_.clear();
        }
        const void* f = ::memmem(p, n, delimiter_.data(), dl);
        if (f) {
          const size_t at = static_cast<size_t>(static_cast<const char*>(f) - p);
          if (!emit(p, at)) return false;
          p += at + dl;
          n -= at + dl;
          state_ = State::AfterDelimiter;
          pending_.clear();
          break;
        }
        // The last dl - 1 bytes might begin a delimiter, so they wait for the next Feed.
        const size_t keep = std::min(n, dl - 1);
        if (!emit(p, n - keep)) return false;
        tail_.assign(p + n - keep, keep);
        n = 0;
        break;
      }
      case State::AfterDelimiter: {
        // The two bytes may arrive in separate chunks, so pending_ gathers them across calls.
        while (n > 0 && pending_.size() < 2) {
          pending_.push_back(*p++);
          --n;
        }
        if (pending_.size() < 2) break;
        if (pending_ == "--") {
          state_ = State::Done;
          inPart_ = false;
        } else if (pending_ == "\r\n") {
          state_ = State::Headers;
          inPart_ = false;
          pending_.clear();
        } else {
          return fail("a boundary is followed by neither CR LF nor \"--\"");
        }
        break;
      }
      case State::Headers: {
        const size_t old = pending_.size();
        // The cap keeps pending_ at most kMaxHeaderBlock + 4 bytes, room for a full block and its
        // terminator.
        const size_t take = std::min(n, kMaxHeaderBlock + 4 - old);
        pending_.append(p, take);
        // The search starts up to three bytes before the new data, so a terminator split across
        // chunks is still found.
        const size_t e = pending_.find("\r\n\r\n", old >= 3 ? old - 3 : 0);
        if (e == std::string::npos) {
          if (pending_.size() > kMaxHeaderBlock) return fail("a part's header block is too large");
          p += take;
          n -= take;
          break;
        }
        // Only the bytes of this chunk up to the end of the terminator are consumed; the rest is
        // left for the Body state.
        const size_t used = e + 4 - old;
        p += used;
        n -= used;
        // The terminator is cut off, so parseHeaders sees only header lines.
        pending_.resize(e);
        if (!parseHeaders()) return false;
        state_ = State::Body;
        break;
      }
    }
  }
  return state_ != State::Failed;
}

bool MultipartReader::Finish() {
  // A body that stops in any other state, even in the middle of a part, counts as failed.
  if (state_ == State::Done) return true;
  if (state_ != State::Failed) fail("the body ends before its closing boundary");
  return false;
}

}  // namespace refsvc
