#pragma once
// The resume record: the one multi-segment file in flight, kept as the single 52976-byte
// record of "uploadSessions.ruf".
//
//   offset     0      1  Valid       1 = a file of more than one segment that can be resumed
//   offset     1      3  zero
//   offset     4      4  DataCenter  data centre id of the file
//   offset     8      8  DirId       account folder receiving the file
//   offset    16      8  FileId      id given by uploadStartFile
//   offset    24    256  FileName    length byte + up to 255 bytes (UTF-8): the local path
//   offset   280  52432  PartDone    one byte per segment, 1 = accepted by the service
//   offset 52712      4  PartSize    segment size the file was cut with
//   offset 52716    256  Login       login that started the file (written, never compared)
//   offset 52972      4  zero
#include <array>
#include <cstdint>
#include <string>

namespace zd {

inline constexpr size_t kResumeUploadSize = 52976;
inline constexpr size_t kPartDoneCount = 52432;

struct TResumeUpload {
  bool Valid = false;
  int32_t DataCenter = 0;
  int64_t DirId = 0;
  int64_t FileId = 0;
  std::string FileName;  // UTF-8, at most 255 bytes
  std::array<unsigned char, kPartDoneCount> PartDone{};
  int32_t PartSize = 0;
  std::string Login;
  bool operator==(const TResumeUpload&) const = default;
};

// Field by field, little-endian; strings longer than 255 bytes are cut.
void EncodeResumeUpload(const TResumeUpload& r, unsigned char* out);  // kResumeUploadSize bytes
std::string EncodeResumeUpload(const TResumeUpload& r);
// Reads the stored bytes as they are (Valid as stored; CheckForResume decides validity).
TResumeUpload DecodeResumeUpload(const unsigned char* p);

}  // namespace zd
