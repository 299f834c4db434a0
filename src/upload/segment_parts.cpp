/*
 * Plans the segments of a file, cuts one segment at a time into its own part file, and recycles
 * what a cut needs. GetFilePart reads segment k with pread, hands each chunk to the caller's
 * callback and writes it out. A pool buffer passed as `keep` receives the whole segment, and a
 * PartFileSpares set supplies a finished part file to overwrite instead of creating a new one.
 * Each pool guards its state with its own mutex.
 */
#include "upload/segment_parts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/file_util.h"

namespace zd {

// Example with the default option: 250000 bytes gives count 2, PartSize 102400 and a remainder of
// 45200, so 3 segments. With 200000500 bytes, 1953 full segments exceed the cap, so PartSize
// becomes 200000 and the remainder 500 adds a 1001st segment.
SegmentPlan CalcFileParts(int64_t size, int32_t segmentSize) {
  if (segmentSize <= 0) segmentSize = kDefaultSegmentSize;
  SegmentPlan plan;
  // An empty or negative size leaves PartCount 0, so no segment is ever cut.
  if (size <= 0) return plan;
  int64_t count = size / segmentSize;
  int64_t partSize = segmentSize;
  if (count > kMaxFullSegments) {
    count = kMaxFullSegments;
    partSize = size / kMaxFullSegments;
  }
  if (size % partSize > 0) ++count;
  plan.PartCount = static_cast<int32_t>(count);
  // size / 1000 exceeds 32 bits only for files beyond 2 TB, which the account limits rule out;
  // clamp rather than wrap should one ever appear.
  plan.PartSize = static_cast<int32_t>(std::min<int64_t>(partSize, INT32_MAX));
  return plan;
}

int64_t SegmentFirstByte(const SegmentPlan& plan, int32_t k) {
  return static_cast<int64_t>(k) * plan.PartSize;
}

int64_t SegmentLength(const SegmentPlan& plan, int64_t size, int32_t k) {
  int64_t first = SegmentFirstByte(plan, k);
  // A k past the last segment gets length 0. For example, PartSize 102400 and size 250000 give
  // segment 2 the 45200 bytes from 204800, and segment 3 nothing.
  if (first >= size) return 0;
  return std::min<int64_t>(plan.PartSize, size - first);
}

static std::string LastComponent(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string PartFilePath(const std::string& incompletedFolder, const std::string& fileName,
                         int32_t k) {
  // Only the last path component is kept, so files with the same name in different folders share
  // part file names in one folder.
  return incompletedFolder + "/" + LastComponent(fileName) + ".part" + std::to_string(k);
}

namespace {
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};
}  // namespace

std::shared_ptr<SegmentBufferPool> SegmentBufferPool::Create(size_t maxBuffers) {
  return std::shared_ptr<SegmentBufferPool>(new SegmentBufferPool(maxBuffers));
}

// out_ is counted before the buffer is found or allocated, so the limit holds even while the
// allocation runs outside the lock.
std::shared_ptr<SegmentBytes> SegmentBufferPool::take() {
  std::unique_ptr<SegmentBytes> b;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (out_ >= max_) return nullptr;
    ++out_;
    if (!free_.empty()) {
      b = std::move(free_.back());
      free_.pop_back();
    }
  }
  if (!b) b = std::make_unique<SegmentBytes>();
  std::weak_ptr<SegmentBufferPool> pool = weak_from_this();
  // The deleter holds the pool only weakly: a buffer released after the pool is gone is freed, not
  // returned to it.
  return std::shared_ptr<SegmentBytes>(b.release(), [pool](SegmentBytes* p) {
    if (auto owner = pool.lock())
      owner->giveBack(p);
    else
      delete p;
  });
}

void SegmentBufferPool::giveBack(SegmentBytes* b) {
  std::lock_guard<std::mutex> lock(mutex_);
  --out_;
  free_.emplace_back(b);
}

bool PartFileSpares::keep(const std::string& partFile, int64_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The rename runs under the lock, so close() cannot miss a spare that is being added.
  if (closed_ || spares_.size() >= max_) return false;
  std::string spare = partFile + ".spare";
  if (::rename(partFile.c_str(), spare.c_str()) != 0) return false;
  spares_.push_back({std::move(spare), size});
  return true;
}

std::optional<PartFileSpares::Spare> PartFileSpares::take() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (spares_.empty()) return std::nullopt;
  Spare s = std::move(spares_.back());
  spares_.pop_back();
  return s;
}

void PartFileSpares::close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  for (const Spare& s : spares_) ::unlink(s.Path.c_str());
  spares_.clear();
}

namespace {
// Reads up to `want` bytes at `offset`; fewer only at the end of the file.
size_t ReadAt(int fd, char* out, size_t want, off_t offset, const std::string& fileName) {
  size_t got = 0;
  while (got < want) {
    ssize_t n = ::pread(fd, out + got, want - got, offset + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw PartFileError("Cannot read " + fileName + ": " + LastErrorMessage());
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

void WriteOut(int fd, const char* data, size_t n, const std::string& partFile) {
  for (size_t done = 0; done < n;) {
    ssize_t w = ::write(fd, data + done, n - done);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) throw PartFileError("Cannot write " + partFile + ": " + LastErrorMessage());
    done += static_cast<size_t>(w);
  }
}
}  // namespace

CutPart GetFilePart(const std::string& fileName, const SegmentPlan& plan, int32_t k,
                    const std::string& incompletedFolder,
                    const std::function<void(const char*, size_t)>& onBytes, SegmentBytes* keep,
                    PartFileSpares* spares) {
  CutPart cut;
  Fd in;
  in.fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (in.fd < 0) throw PartFileError("Error when opening the file: " + fileName);
  cut.FirstByte = SegmentFirstByte(plan, k);
  if (!DirectoryExists(incompletedFolder) && !CreateDir(incompletedFolder))
    throw PartFileError("Cannot create folder " + incompletedFolder + ": " + LastErrorMessage());
  cut.PartFileName = PartFilePath(incompletedFolder, fileName, k);
  Fd out;
  // A spare takes the part file's name (replacing a stale one) and is overwritten in place;
  // `reusedSize` is its old length, cut back after the write when the segment is shorter.
  int64_t reusedSize = -1;
  // When the spare cannot be renamed it is deleted. When it is renamed but cannot be opened, the
  // block below removes it under the part file name and creates a new file.
  if (auto spare = spares ? spares->take() : std::nullopt) {
    if (::rename(spare->Path.c_str(), cut.PartFileName.c_str()) == 0) {
      out.fd = ::open(cut.PartFileName.c_str(), O_WRONLY | kOwnFileFlags);
      if (out.fd >= 0) reusedSize = spare->Size;
    } else {
      ::unlink(spare->Path.c_str());
    }
  }
  // Any file already under the part file name is unlinked first, so O_CREAT makes a new file
  // rather than writing into an existing one.
  if (out.fd < 0) {
    ::unlink(cut.PartFileName.c_str());
    out.fd = ::open(cut.PartFileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | kOwnFileFlags, 0600);
  }
  if (out.fd < 0)
    throw PartFileError("Cannot create " + cut.PartFileName + ": " + LastErrorMessage());

  if (keep) {
    // The whole segment at once: one read, one digest update and one write.
    keep->resize(static_cast<size_t>(std::max<int32_t>(plan.PartSize, 0)));
    const size_t n = ReadAt(in.fd, keep->data(), keep->size(), cut.FirstByte, fileName);
    keep->resize(n);  // the last segment is shorter
    if (onBytes && n > 0) onBytes(keep->data(), n);
    WriteOut(out.fd, keep->data(), n, cut.PartFileName);
    cut.Length = static_cast<int64_t>(n);
  } else {
    // The buffer is at most 1 MiB, or the segment size when that is smaller.
    std::vector<char> buffer(std::min<int64_t>(plan.PartSize, 1 << 20));
    int64_t left = plan.PartSize;
    off_t offset = cut.FirstByte;
    while (left > 0) {
      const size_t n =
          ReadAt(in.fd, buffer.data(), static_cast<size_t>(std::min<int64_t>(left, buffer.size())),
                 offset, fileName);
      if (n == 0) break;  // end of file: the last segment is shorter
      if (onBytes) onBytes(buffer.data(), n);
      WriteOut(out.fd, buffer.data(), n, cut.PartFileName);
      offset += static_cast<off_t>(n);
      left -= static_cast<int64_t>(n);
      cut.Length += static_cast<int64_t>(n);
    }
  }
  // Only a reused spare can hold bytes past the new segment; a new file has exactly cut.Length
  // bytes.
  if (reusedSize > cut.Length && ::ftruncate(out.fd, static_cast<off_t>(cut.Length)) != 0)
    throw PartFileError("Cannot write " + cut.PartFileName + ": " + LastErrorMessage());
  // A failed close can be the first report of a failed write, so it is treated as an error. fd is
  // cleared first so the guard does not close it again.
  if (::close(out.fd) != 0) {
    out.fd = -1;
    throw PartFileError("Cannot write " + cut.PartFileName + ": " + LastErrorMessage());
  }
  out.fd = -1;
  return cut;
}

}  // namespace zd
