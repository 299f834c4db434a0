#pragma once
// What the account browser shows: the main window implements this port; tests record it; the
// command-line front ignores most of it. Called on the user-interface thread only.
#include <string>
#include <vector>

#include "browser/account_data.h"
#include "browser/file_list.h"
#include "browser/size_text.h"

namespace zd {

class BrowserView {
 public:
  virtual ~BrowserView() = default;
  // Whether the file list accepts input (false while a worker holds the commands disabled).
  virtual bool ListEnabled() { return true; }
  virtual void ButtonEnabled(bool value) {}
  // Disables every command but Exit after a failed data load.
  virtual void OnlyExitEnabled() {}
  virtual void LinkVisible(bool value) {}
  virtual void ShowList(const std::vector<ListEntry>& entries) {}
  // Header icon of the first four columns: `column` 0..3 gets `imageIndex`, the others none;
  // column -1 clears all.
  virtual void SortHeader(int column, int imageIndex) {}
  // The sort menu's radio mark: 1 Name, 2 Size, 3 Type, 4 Time.
  virtual void SortMenuChecked(int item) {}
  // The tree model was rebuilt, or one node was appended to it.
  virtual void TreeRebuilt(const FolderTree& tree) {}
  virtual void TreeNodeAdded(const TreeNode* node) {}
  // Selecting raises the tree's selection change (navigation), as a click would.
  virtual void SelectNode(const TreeNode* node) {}
  virtual void ExpandNode(const TreeNode* node) {}
  virtual void ShowSpaceBar(const SpaceBarState& state) {}
  virtual void ShowSizeLimit(const std::string& caption) {}
  // The program cannot go on (failed data load): ask it to end.
  virtual void Terminate() {}
};

}  // namespace zd
