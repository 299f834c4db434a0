// The one table of entry states: text, last-column image and text colour.
#include "upload/entry_state.h"

namespace zd {

// The table is indexed by the enum's value, so its rows must follow the enum's order; a new state
// needs a row here and a larger array.
const std::array<EntryStateLook, 10>& EntryStateTable() {
  static const std::array<EntryStateLook, 10> table{{
      {EntryState::Idle, "", StateImage::NotDone, kTextBlack},
      {EntryState::IdleDone, "", StateImage::Done, kTextBlack},
      {EntryState::Queued, "Queued", StateImage::Queued, kTextBlack},
      {EntryState::Uploading, "Queued", StateImage::Uploading, kTextBlack},
      {EntryState::CheckingMd5, "Checking MD5...", StateImage::Uploading, kTextBlack},
      {EntryState::FileDone, "Uploaded successfully", StateImage::Done, kTextGreen},
      {EntryState::FolderDone, "Folder created", StateImage::Done, kTextGreen},
      {EntryState::FileFailed, "Upload failed", StateImage::NotDone, kTextRed},
      {EntryState::FolderFailed, "Creation failed", StateImage::NotDone, kTextRed},
      {EntryState::TooLarge, "File size is too large", StateImage::NotDone, kTextRed},
  }};
  return table;
}

const EntryStateLook& LookOf(EntryState s) {
  const auto& table = EntryStateTable();
  const auto i = static_cast<std::size_t>(s);
  // An out-of-range value, such as a cast 10, falls back to the Idle row: empty text, NotDone,
  // black.
  return i < table.size() ? table[i] : table[0];
}

}  // namespace zd
