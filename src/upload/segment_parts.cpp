#include "upload/segment_parts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/file_util.h"

namespace zd {

SegmentPlan CalcFileParts(int64_t size, int32_t segmentSize) {
  if (segmentSize <= 0) segmentSize = kDefaultSegmentSize;
  SegmentPlan plan;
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
  if (first >= size) return 0;
  return std::min<int64_t>(plan.PartSize, size - first);
}

static std::string LastComponent(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string PartFilePath(const std::string& incompletedFolder, const std::string& fileName,
                         int32_t k) {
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

CutPart GetFilePart(const std::string& fileName, const SegmentPlan& plan, int32_t k,
                    const std::string& incompletedFolder,
                    const std::function<void(const char*, size_t)>& onBytes) {
  CutPart cut;
  Fd in;
  in.fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (in.fd < 0) throw PartFileError("Error when opening the file: " + fileName);
  cut.FirstByte = SegmentFirstByte(plan, k);
  if (!DirectoryExists(incompletedFolder) && !CreateDir(incompletedFolder))
    throw PartFileError("Cannot create folder " + incompletedFolder + ": " + LastErrorMessage());
  cut.PartFileName = PartFilePath(incompletedFolder, fileName, k);
  ::unlink(cut.PartFileName.c_str());
  Fd out;
  out.fd = ::open(cut.PartFileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | kOwnFileFlags, 0600);
  if (out.fd < 0)
    throw PartFileError("Cannot create " + cut.PartFileName + ": " + LastErrorMessage());

  std::vector<char> buffer(std::min<int64_t>(plan.PartSize, 256 * 1024) + 1);
  int64_t left = plan.PartSize;
  off_t offset = cut.FirstByte;
  while (left > 0) {
    ssize_t n = ::pread(in.fd, buffer.data(), std::min<int64_t>(left, buffer.size() - 1), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw PartFileError("Cannot read " + fileName + ": " + LastErrorMessage());
    if (n == 0) break;  // end of file: the last segment is shorter
    if (onBytes) onBytes(buffer.data(), static_cast<size_t>(n));
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out.fd, buffer.data() + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0)
        throw PartFileError("Cannot write " + cut.PartFileName + ": " + LastErrorMessage());
      done += w;
    }
    offset += n;
    left -= n;
    cut.Length += n;
  }
  if (::close(out.fd) != 0) {
    out.fd = -1;
    throw PartFileError("Cannot write " + cut.PartFileName + ": " + LastErrorMessage());
  }
  out.fd = -1;
  return cut;
}

}  // namespace zd
