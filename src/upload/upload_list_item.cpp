/*
 * Writes and reads one upload-list entry as a fixed 296-byte little-endian record, one field at a
 * time, at the offsets the header lays out. The pointer overload writes into storage the caller
 * provides. The array overload wraps it. DecodeItemToUpload reverses the layout.
 */
#include "upload_list_item.h"

#include <cstring>

#include "core/bytes.h"

namespace zd {

void EncodeItemToUpload(const TItemToUpload& item, unsigned char* out) {
  using namespace bytes;
  // Zeroing first also clears the padding bytes 267–271 and the unused tail of the path field, so
  // equal entries always give identical bytes.
  std::memset(out, 0, kItemToUploadSize);
  PutShortString(out, kMaxStoredPathBytes, CutUtf8(item.Path, kMaxStoredPathBytes));
  PutLE<int32_t>(out + 256, item.ParentNo);
  PutLE<int32_t>(out + 260, item.Level);
  out[kItemUploadedOffset] = item.Uploaded ? 1 : 0;
  out[265] = item.IsFile ? 1 : 0;
  out[266] = item.Deleted ? 1 : 0;
  PutLE<int64_t>(out + 272, item.Size);
  PutLE<int64_t>(out + 280, item.CreatedFolderId);
  PutLE<int64_t>(out + 288, item.TargetFolderId);
}

std::array<unsigned char, kItemToUploadSize> EncodeItemToUpload(const TItemToUpload& item) {
  std::array<unsigned char, kItemToUploadSize> out{};
  EncodeItemToUpload(item, out.data());
  return out;
}

// `p` must point at a full kItemToUploadSize-byte record; no length is checked here.
TItemToUpload DecodeItemToUpload(const unsigned char* p) {
  using namespace bytes;
  TItemToUpload item;
  item.Path = GetShortString(p, kMaxStoredPathBytes);
  item.ParentNo = GetLE<int32_t>(p + 256);
  item.Level = GetLE<int32_t>(p + 260);
  // A stored 2 reads as true and is written back as 1, so a decode-encode round trip can change
  // such bytes.
  item.Uploaded = p[kItemUploadedOffset] != 0;
  item.IsFile = p[265] != 0;
  item.Deleted = p[266] != 0;
  item.Size = GetLE<int64_t>(p + 272);
  item.CreatedFolderId = GetLE<int64_t>(p + 280);
  item.TargetFolderId = GetLE<int64_t>(p + 288);
  return item;
}

}  // namespace zd
