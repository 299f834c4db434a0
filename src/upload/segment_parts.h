#pragma once
// Cutting a file into segments: the plan (how many segments of which size) and the part files
// that hold one segment each while it is being posted.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zd {

// Segment option used when the options hold a size that cannot work (0 or negative).
inline constexpr int32_t kDefaultSegmentSize = 102400;
// A file never has more than this many full segments (plus one shorter tail segment).
inline constexpr int32_t kMaxFullSegments = 1000;

struct SegmentPlan {
  int32_t PartCount = 0;  // 0 for an empty file, at most 1001
  int32_t PartSize = 0;   // bytes of every segment but the last
};

// The plan of a file of `size` bytes with the segment option `segmentSize` (bytes).
// Pure; any thread.
SegmentPlan CalcFileParts(int64_t size, int32_t segmentSize);

// First byte and length of segment k of a file of `size` bytes cut by `plan`.
int64_t SegmentFirstByte(const SegmentPlan& plan, int32_t k);
int64_t SegmentLength(const SegmentPlan& plan, int64_t size, int32_t k);

// "<incompletedFolder>/<name of fileName>.part<k>".
std::string PartFilePath(const std::string& incompletedFolder, const std::string& fileName,
                         int32_t k);

// Raised when a part file cannot be cut; what() is the text that the caller logs after its
// own prefix (for example "Error when opening the file: /path").
class PartFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CutPart {
  std::string PartFileName;
  int64_t FirstByte = 0;
  int64_t Length = 0;  // bytes written (the last segment is shorter)
};

// A segment's bytes kept in memory after the cut: the same bytes as its part file, so that
// the post need not read the part file back.
using SegmentBytes = std::vector<char>;

// Buffers for SegmentBytes, reused from segment to segment so that no segment pays for fresh
// memory. At most `maxBuffers` are out at once. Thread-safe.
class SegmentBufferPool : public std::enable_shared_from_this<SegmentBufferPool> {
 public:
  static std::shared_ptr<SegmentBufferPool> Create(size_t maxBuffers);
  // A buffer (its size is whatever it held before), or nullptr when all are out; it returns
  // to the pool when the last holder lets it go.
  std::shared_ptr<SegmentBytes> take();

 private:
  explicit SegmentBufferPool(size_t maxBuffers) : max_(maxBuffers) {}
  void giveBack(SegmentBytes* b);
  std::mutex mutex_;
  size_t max_;
  size_t out_ = 0;
  std::vector<std::unique_ptr<SegmentBytes>> free_;
};

// Part files whose segment is done, moved aside under a spare name ("<part file>.spare") so that
// the next cut overwrites their pages, still cached, instead of filling a new file: a new file
// costs the file system a block reservation and fresh page-cache pages for every page, and its
// removal the same again. At most `maxSpares` are kept; close() (also the destructor) deletes
// them all and refuses later ones, so no spare outlives the file being sent. A part file's name
// always ends in ".part" and digits, a spare's never does. Thread-safe.
class PartFileSpares {
 public:
  struct Spare {
    std::string Path;
    int64_t Size = 0;
  };
  explicit PartFileSpares(size_t maxSpares) : max_(maxSpares) {}
  ~PartFileSpares() { close(); }
  PartFileSpares(const PartFileSpares&) = delete;
  PartFileSpares& operator=(const PartFileSpares&) = delete;
  // Moves the finished part file `partFile` of `size` bytes aside. False when there is no room,
  // the spares are closed or the move failed: the caller then deletes the part file itself.
  bool keep(const std::string& partFile, int64_t size);
  // A spare, taken out of the set, or nothing.
  std::optional<Spare> take();
  void close();

 private:
  std::mutex mutex_;
  size_t max_;
  bool closed_ = false;
  std::vector<Spare> spares_;
};

// Copies segment k of `fileName` (at most plan.PartSize bytes from k * PartSize) into its part
// file under `incompletedFolder`, creating the folder when missing and replacing an old part
// file; `onBytes`, when set, sees every byte written in order (the caller hashes the file
// while cutting it). Without `keep` the bytes pass through a small buffer; with it, the whole
// segment is read into *keep (resized to the segment's length), which then holds the part
// file's bytes. With `spares`, the part file is a spare renamed and overwritten when one is at
// hand (its contents are then exactly the segment's, as with a new file). Throws PartFileError.
// Any thread, but only one cut per part file at a time.
CutPart GetFilePart(const std::string& fileName, const SegmentPlan& plan, int32_t k,
                    const std::string& incompletedFolder,
                    const std::function<void(const char*, size_t)>& onBytes = {},
                    SegmentBytes* keep = nullptr, PartFileSpares* spares = nullptr);

}  // namespace zd
