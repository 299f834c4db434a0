// Entry states of the upload list: the texts and icons the view shows for them.
#include "upload_list.h"

namespace zd {

// Queued and Uploading share one text, so an entry being sent still reads "Queued" until it
// reaches a final state.
const char* StateText(EntryState s) {
  switch (s) {
    case EntryState::Idle:
    case EntryState::IdleDone:
      return "";
    case EntryState::Queued:
    case EntryState::Uploading:
      return "Queued";
    case EntryState::CheckingMd5:
      return "Checking MD5...";
    case EntryState::FileDone:
      return "Uploaded successfully";
    case EntryState::FolderDone:
      return "Folder created";
    case EntryState::FileFailed:
      return "Upload failed";
    case EntryState::FolderFailed:
      return "Creation failed";
    case EntryState::TooLarge:
      return "File size is too large";
  }
  // Reached only for a value outside the enumerators, such as a cast integer.
  return "";
}

// Idle gets the not-done icon like the failures, while IdleDone shares the done icon with FileDone
// and FolderDone.
int StateIcon(EntryState s) {
  switch (s) {
    case EntryState::Queued:
      return kIconQueued;
    case EntryState::Uploading:
    case EntryState::CheckingMd5:
      return kIconUploading;
    case EntryState::IdleDone:
    case EntryState::FileDone:
    case EntryState::FolderDone:
      return kIconDone;
    case EntryState::Idle:
    case EntryState::FileFailed:
    case EntryState::FolderFailed:
    case EntryState::TooLarge:
      return kIconNotDone;
  }
  return kIconNotDone;
}

// The colour is chosen from the text, not the state, so these literals must match StateText
// exactly; a changed text here or there falls back to black.
int StateTextColor(std::string_view t) {
  if (t == "Uploaded successfully" || t == "Folder created") return kColorGreen;
  if (t == "Upload failed" || t == "Creation failed" || t == "File size is too large")
    return kColorRed;
  return kColorBlack;
}

}  // namespace zd
