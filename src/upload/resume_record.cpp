/*
 * Converts a TResumeUpload to and from its fixed 52976-byte record, each field at the header's
 * offset, integers little-endian. Encoding zeroes the whole buffer first, so bytes no field writes
 * stay zero; the string overload lets a file's bytes be compared with a record's encoding.
 * Decoding checks nothing.
 */
#include "resume_record.h"

#include <cstring>

#include "core/bytes.h"

namespace zd {

void EncodeResumeUpload(const TResumeUpload& r, unsigned char* out) {
  using namespace bytes;
  std::memset(out, 0, kResumeUploadSize);
  out[0] = r.Valid ? 1 : 0;
  PutLE<int32_t>(out + 4, r.DataCenter);
  PutLE<int64_t>(out + 8, r.DirId);
  PutLE<int64_t>(out + 16, r.FileId);
  PutShortString(out + 24, 255, CutUtf8(r.FileName, 255));
  std::memcpy(out + 280, r.PartDone.data(), kPartDoneCount);
  PutLE<int32_t>(out + 52712, r.PartSize);
  PutShortString(out + 52716, 255, CutUtf8(r.Login, 255));
}

std::string EncodeResumeUpload(const TResumeUpload& r) {
  std::string s(kResumeUploadSize, '\0');
  EncodeResumeUpload(r, reinterpret_cast<unsigned char*>(s.data()));
  return s;
}

TResumeUpload DecodeResumeUpload(const unsigned char* p) {
  using namespace bytes;
  TResumeUpload r;
  r.Valid = p[0] != 0;
  r.DataCenter = GetLE<int32_t>(p + 4);
  r.DirId = GetLE<int64_t>(p + 8);
  r.FileId = GetLE<int64_t>(p + 16);
  r.FileName = GetShortString(p + 24, 255);
  std::memcpy(r.PartDone.data(), p + 280, kPartDoneCount);
  r.PartSize = GetLE<int32_t>(p + 52712);
  r.Login = GetShortString(p + 52716, 255);
  return r;
}

}  // namespace zd
