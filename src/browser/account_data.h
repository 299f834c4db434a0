#pragma once
// The account's folders as the browser knows them: folder rows (one row of items per folder),
// the folder tree built from them, the current folder and the sort state of the file list.
//
// Threads: one object per signed-in session. The data load fills it on its worker thread
// while nothing else reads it; afterwards it is read and changed by one thread at a time (the
// user-interface thread, or a worker while the main window's commands are disabled).
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "service/desktop_app.h"

namespace zd {

inline constexpr const char* kRootCaption = "My Drennix";

struct MyAccountItem {
  std::string date;  // XML Schema dateTime text as received ("" when the service sent none)
  bool directory = false;
  int64_t id = 0;
  std::string name;
  int64_t size = 0;
  int32_t childRow = 0;  // folders: row of the folder's own items; files: -1
  std::string typeText;
  int32_t imageIndex = 0;
  std::string downloadLink;
  bool typeResolved = false;
};
using MyArrayOf_tns1_AccountItem = std::vector<MyAccountItem>;

struct TFolderRowInfo {
  int64_t folderId = 0;
  bool loaded = false;
};

// One item per element, same order; childRow 0, typeText empty, typeResolved false.
MyArrayOf_tns1_AccountItem ConvertToMyItem(const ArrayOf_tns1_AccountItem& items);

// A node of the folder tree. `row` is the folder row it shows.
struct TreeNode {
  std::string caption;
  int imageIndex = 0;
  int32_t row = 0;
  TreeNode* parent = nullptr;
  std::vector<std::unique_ptr<TreeNode>> children;
  std::string sortKey;  // collation key of the caption
};

// Orders captions as a user expects in a folder tree: by the collation of the current
// LC_COLLATE locale; in the C/POSIX locales letters compare without case first and a lower-case
// letter comes before its upper-case form only when the texts are otherwise equal.
std::string CaptionCollationKey(const std::string& caption);

class FolderTree {
 public:
  FolderTree() = default;
  FolderTree(const FolderTree&) = delete;
  FolderTree& operator=(const FolderTree&) = delete;
  FolderTree(FolderTree&& other) noexcept : roots_(std::move(other.roots_)) {}
  FolderTree& operator=(FolderTree&& other) noexcept {
    if (this != &other) {
      Clear();
      roots_ = std::move(other.roots_);
    }
    return *this;
  }
  ~FolderTree() { Clear(); }
  // Frees the nodes level by level: a deep tree must not recurse through its destructors.
  void Clear();
  bool empty() const { return roots_.empty(); }
  TreeNode* AddRoot(const std::string& caption, int imageIndex, int32_t row);
  TreeNode* AddChild(TreeNode* parent, const std::string& caption, int imageIndex, int32_t row);
  // Sorts every level by caption, stable.
  void Sort();
  // The first node in tree order (pre-order) that shows `row`; nullptr when none does.
  TreeNode* FindFirstNodeWithRow(int32_t row) const;
  const std::vector<std::unique_ptr<TreeNode>>& roots() const { return roots_; }
  size_t CountNodes() const;

 private:
  std::vector<std::unique_ptr<TreeNode>> roots_;
};

// Captions from the top level down to `node`, each followed by "/": "My Drennix/A/B/".
std::string PathNodeTree(const TreeNode* node);

class AccountData {
 public:
  // Emptied state, as before a data load or after a logout.
  void Reset();

  // FillTempMas + FillFolderRows(0, -1): groups the folders by parent id (service order kept
  // within a group) and numbers the rows depth-first, each level from its last item to its
  // first. Replaces every row. A folder id met a second time (a cycle in bad data) gets an
  // empty row instead of being expanded again.
  void LoadAllFolders(const ArrayOf_tns1_AccountItem& allFolders);

  // FillMyTree(1, false) + sort: the tree of row 1 under the root "My Drennix".
  void RebuildTree();

  // The row holding a folder's items; -1 when no row does. Row 0 holds parent id -1.
  int32_t RowOfFolder(int64_t folderId) const;
  // Appends a row for a folder seen for the first time; returns its number.
  int32_t AddRow(int64_t folderId);

  int32_t FolderRowCount() const { return static_cast<int32_t>(FolderRows.size()); }
  bool HasTopFolder() const { return FolderRows.size() > 1; }

  std::vector<MyArrayOf_tns1_AccountItem> FolderRows;
  std::vector<TFolderRowInfo> FolderRowInfo;
  FolderTree Tree;

  int32_t CurrentRow = -1;
  // Sort state of the file list (1 name, 2 size, 3 type, 4 time).
  int SortColumn = 1;
  bool SortAscending = true;
  // Reload flags of UpdateDir.
  bool KeepTree = false;
  bool BackgroundReload = false;
  bool TreeChangeGuard = true;
  bool RecordHistory = false;

 private:
  void AddChildNodes(TreeNode* node, int32_t row);
  std::unordered_map<int64_t, int32_t> rowByFolder_;  // first row of each folder id
};

}  // namespace zd
