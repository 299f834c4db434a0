#pragma once
// One entry of the upload list and its 296-byte record. The same bytes are one record of the
// saved list "uploadList.str".
//
//   offset   0  256  Path             length byte + up to 255 bytes (UTF-8), rest zero
//   offset 256    4  ParentNo         number of the containing folder entry; -1 top level
//   offset 260    4  Level            -1 top level, 0 contents of a top-level folder, ...
//   offset 264    1  Uploaded         file uploaded / folder created on the service
//   offset 265    1  IsFile           1 file, 0 folder
//   offset 266    1  Deleted          removed by the user (kept in the array, never shown)
//   offset 267    5  zero
//   offset 272    8  Size             file size; -1 no file found; 0 for folders
//   offset 280    8  CreatedFolderId  service id of a created folder entry
//   offset 288    8  TargetFolderId   meaningful in element 0 only: the process's target
//
// Folder entries carry no number of their own: a folder's number is its ordinal among the
// folder entries that are not removed, in array order, from 0.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zd {

inline constexpr size_t kItemToUploadSize = 296;
// Offset of the Uploaded byte: the one byte a done file entry changes in the saved list.
inline constexpr size_t kItemUploadedOffset = 264;
// The longest path a record can hold, in bytes.
inline constexpr size_t kMaxStoredPathBytes = 255;

struct TItemToUpload {
  std::string Path;  // UTF-8, at most kMaxStoredPathBytes bytes
  int32_t ParentNo = -1;
  int32_t Level = -1;
  bool Uploaded = false;
  bool IsFile = false;
  bool Deleted = false;
  int64_t Size = 0;
  int64_t CreatedFolderId = 0;
  int64_t TargetFolderId = 0;
  bool operator==(const TItemToUpload&) const = default;
};

// The type of the upload list; the list itself is UploadState::arrayTItemToUpload.
using TItemToUploadArray = std::vector<TItemToUpload>;

// Field by field, little-endian. A Path longer than 255 bytes is cut (callers refuse such
// paths before they become entries). Boolean bytes other than 0 read as true.
std::array<unsigned char, kItemToUploadSize> EncodeItemToUpload(const TItemToUpload& item);
void EncodeItemToUpload(const TItemToUpload& item, unsigned char* out);
TItemToUpload DecodeItemToUpload(const unsigned char* p);

}  // namespace zd
