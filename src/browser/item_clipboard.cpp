/*
 * Builds clipboard selections from the file list or the folder tree and keeps them in
 * ItemClipboard until a paste. Fill stores the ids and the mode, Request copies them into a
 * PasteRequest, and PasteFinished applies the paste's status.
 */
#include "browser/item_clipboard.h"

#include <algorithm>

namespace zd {

ClipSelection SelectionFromList(const std::vector<ListEntry>& selectedEntries,
                                int64_t currentFolderId) {
  ClipSelection s;
  s.sourceFolderId = currentFolderId;
  for (const ListEntry& e : selectedEntries) {
    if (!e.hasTag) continue;
    (e.childRow == -1 ? s.fileIds : s.dirIds).push_back(e.id);
  }
  return s;
}

ClipSelection SelectionFromTree(const AccountData& account, const TreeNode* node) {
  ClipSelection s;
  if (!node || !node->parent) return s;
  const auto folderOf = [&](const TreeNode* n) -> int64_t {
    // A row outside FolderRowInfo maps to 0: for the node itself this gives an empty selection,
    // and for the parent it leaves sourceFolderId 0.
    if (n->row < 0 || n->row >= account.FolderRowCount()) return 0;
    return account.FolderRowInfo[size_t(n->row)].folderId;
  };
  const int64_t id = folderOf(node);
  if (id == 0) return s;
  s.dirIds.push_back(id);
  s.sourceFolderId = folderOf(node->parent);
  return s;
}

void ItemClipboard::Fill(ClipSelection s, bool copy) {
  fileIds_ = std::move(s.fileIds);
  dirIds_ = std::move(s.dirIds);
  copy_ = copy;
  // A copy does not need the source; keeping the last one is harmless.
  if (!copy) sourceFolderId_ = s.sourceFolderId;
}

PasteRequest ItemClipboard::Request(int64_t toFolderId) const {
  PasteRequest r;
  r.toFolderId = toFolderId;
  r.makeCopy = copy_;
  r.fileIds = fileIds_;
  r.dirIds = dirIds_;
  r.sourceFolderId = sourceFolderId_;
  return r;
}

bool ItemClipboard::DropAllowed(int64_t toFolderId) const {
  if (empty()) return false;
  // Only the dragged folders' own ids are compared with the target.
  return std::find(dirIds_.begin(), dirIds_.end(), toFolderId) == dirIds_.end();
}

void ItemClipboard::PasteFinished(OpStatus status) {
  // A status other than Done keeps the ids and CutPending, so the same paste can be tried again.
  if (status != OpStatus::Done) return;
  if (!copy_) {
    fileIds_.clear();
    dirIds_.clear();
  }
  CutPending_ = false;
}

}  // namespace zd
