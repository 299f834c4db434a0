// "uploadSessions.ruf": the resume record, and the segment plan a resume derives from it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "upload/resume_record.h"
#include "upload/segment_parts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 16) return 0;
  // The first 8 bytes are the size of the local file; the rest the record (zero-padded).
  int64_t fileSize;
  std::memcpy(&fileSize, data, 8);
  std::vector<unsigned char> record(zd::kResumeUploadSize, 0);
  std::memcpy(record.data(), data + 8, std::min(size - 8, record.size()));
  zd::TResumeUpload r = zd::DecodeResumeUpload(record.data());
  const std::string again = zd::EncodeResumeUpload(r);
  if (again.size() != zd::kResumeUploadSize) __builtin_trap();
  if (r.PartSize > 0 && fileSize >= 0) {
    zd::SegmentPlan plan = zd::CalcFileParts(fileSize, r.PartSize);
    for (int32_t k = 0; k < plan.PartCount && k < 64; ++k) zd::SegmentLength(plan, fileSize, k);
  }
  return 0;
}
