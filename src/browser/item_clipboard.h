#pragma once
// The item clipboard of Copy, Cut, Paste and dragging inside the window: ids of files and
// folders of the account, independent of the desktop's clipboard (files dropped from a file
// manager never come here).
//
// Transitions:
//   Copy(s)       lists := s, copy := true              (CutPending unchanged)
//   Cut(s)        lists := s, copy := false, CutPending := true
//   StartDrag(s)  lists := s, copy := false, CutPending := false
//   a paste Done  a move empties the lists; CutPending := false (a copy stays for more pastes)
//   Refused/Failed/Cancelled   nothing changes: nothing is known to have moved
// Threads: user-interface thread only (the command-line front: its one thread).
#include <cstdint>

#include "browser/account_data.h"
#include "browser/file_list.h"
#include "browser/folder_ops.h"

namespace zd {

// What Copy, Cut or a drag takes.
struct ClipSelection {
  ArrayOf_xsd_long fileIds;
  ArrayOf_xsd_long dirIds;
  int64_t sourceFolderId = 0;  // the folder the items are in
  bool empty() const { return fileIds.empty() && dirIds.empty(); }
};

// The selected entries of the file list, in list order, in the folder `currentFolderId`.
// Entries without a tag are skipped.
ClipSelection SelectionFromList(const std::vector<ListEntry>& selectedEntries,
                                int64_t currentFolderId);
// The selected tree node: its folder, from its parent's folder. The top node ("My Drennix"),
// a node without a parent and no node give an empty selection.
ClipSelection SelectionFromTree(const AccountData& account, const TreeNode* node);

class ItemClipboard {
 public:
  void Copy(ClipSelection s) { Fill(std::move(s), true); }
  void Cut(ClipSelection s) {
    CutPending_ = true;
    Fill(std::move(s), false);
  }
  void StartDrag(ClipSelection s) {
    CutPending_ = false;
    Fill(std::move(s), false);
  }
  // Logout: a new account starts with an empty clipboard.
  void Clear() { *this = ItemClipboard(); }

  // "Paste" in the popup menu.
  bool PasteMenuEnabled() const { return CutPending_ || copy_; }
  // Whether tbPaste / "Paste" start a paste.
  bool CanPaste() const { return PasteMenuEnabled() && !empty(); }
  bool empty() const { return fileIds_.empty() && dirIds_.empty(); }

  // The paste of the clipboard's items into `toFolderId` (Paste or a drop).
  PasteRequest Request(int64_t toFolderId) const;
  // Whether a drop onto `toFolderId` should call the service at all: something to move, and
  // the target is not one of the dragged folders.
  bool DropAllowed(int64_t toFolderId) const;

  // Applies the outcome of a paste made from Request().
  void PasteFinished(OpStatus status);

  const ArrayOf_xsd_long& ClipboardFileIds() const { return fileIds_; }
  const ArrayOf_xsd_long& ClipboardDirIds() const { return dirIds_; }
  bool ClipboardCopy() const { return copy_; }
  bool CutPending() const { return CutPending_; }
  int64_t SourceFolderId() const { return sourceFolderId_; }

 private:
  void Fill(ClipSelection s, bool copy);

  ArrayOf_xsd_long fileIds_;
  ArrayOf_xsd_long dirIds_;
  bool copy_ = false;
  bool CutPending_ = false;
  int64_t sourceFolderId_ = 0;
};

}  // namespace zd
