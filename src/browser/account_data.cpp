/*
 * Builds and keeps the browser's folder model. Service items become MyAccountItem rows, which
 * LoadAllFolders groups by parent id and numbers; RebuildTree turns them into a FolderTree. A
 * folder item's childRow names the row of its own items, rowByFolder_ maps a folder id back to its
 * first row, and each tree node carries the row it shows, so rows, tree and file list meet through
 * row numbers. Tree walks and frees use explicit stacks instead of recursion, and each node's
 * caption collation key is computed once.
 */
#include "browser/account_data.h"

#include <algorithm>
#include <clocale>
#include <cstring>
#include <unordered_set>

#include "browser/file_types.h"

namespace zd {

namespace {

// A missing date becomes empty text; childRow and the type fields keep their defaults until
// LinkItems or LoadAllFolders sets them.
MyAccountItem ToMyItem(const AccountItem& a) {
  MyAccountItem m;
  m.date = a.date.value_or(std::string());
  m.directory = a.directory;
  m.id = a.id;
  m.name = a.name;
  m.size = a.size;
  m.downloadLink = a.downloadLink;
  return m;
}

}  // namespace

MyArrayOf_tns1_AccountItem ConvertToMyItem(const ArrayOf_tns1_AccountItem& items) {
  MyArrayOf_tns1_AccountItem out;
  out.reserve(items.size());
  for (const auto& a : items) out.push_back(ToMyItem(a));
  return out;
}

namespace {

bool IsPlainLocale() {
  // A null query result counts as plain, as do C, POSIX and any name starting with "C."; these get
  // PlainKey's order instead of strxfrm.
  const char* name = std::setlocale(LC_COLLATE, nullptr);
  if (!name) return true;
  return std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0 ||
         std::strncmp(name, "C.", 2) == 0;
}

// Primary part: letters folded to lower case; secondary part: the case of each byte, lower
// first. The separator byte 0x01 sorts a prefix before its extensions.
std::string PlainKey(const std::string& s) {
  std::string key;
  key.reserve(2 * s.size() + 1);
  for (unsigned char c : s) key += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  key += '\x01';
  // For example, "Ab" gives a, b, 0x01, 2, 1 and "ab" gives a, b, 0x01, 1, 1, so both sort among
  // the a's and "ab" comes first.
  for (unsigned char c : s) key += char(c >= 'A' && c <= 'Z' ? 2 : 1);
  return key;
}

}  // namespace

std::string CaptionCollationKey(const std::string& caption) {
  if (IsPlainLocale()) return PlainKey(caption);
  // With a zero size, strxfrm returns the key length without the terminator. The buffer adds a
  // byte for it and the resize drops it, so comparing keys with < gives strcoll's order.
  size_t n = std::strxfrm(nullptr, caption.c_str(), 0);
  std::string key(n + 1, '\0');
  std::strxfrm(key.data(), caption.c_str(), n + 1);
  key.resize(n);
  return key;
}

void FolderTree::Clear() {
  // Each node's children are moved out before the node dies at the end of its iteration, so no
  // destructor frees a subtree; roots_ is cleared because a moved-from vector is not guaranteed
  // empty.
  std::vector<std::unique_ptr<TreeNode>> pending = std::move(roots_);
  roots_.clear();
  while (!pending.empty()) {
    std::unique_ptr<TreeNode> node = std::move(pending.back());
    pending.pop_back();
    for (auto& c : node->children) pending.push_back(std::move(c));
  }
}

TreeNode* FolderTree::AddRoot(const std::string& caption, int imageIndex, int32_t row) {
  auto n = std::make_unique<TreeNode>();
  n->caption = caption;
  n->imageIndex = imageIndex;
  n->row = row;
  n->sortKey = CaptionCollationKey(caption);
  roots_.push_back(std::move(n));
  return roots_.back().get();
}

TreeNode* FolderTree::AddChild(TreeNode* parent, const std::string& caption, int imageIndex,
                               int32_t row) {
  auto n = std::make_unique<TreeNode>();
  n->caption = caption;
  n->imageIndex = imageIndex;
  n->row = row;
  n->parent = parent;
  n->sortKey = CaptionCollationKey(caption);
  // The returned pointer stays valid as siblings are added, since the vector owns the node through
  // a pointer and the node never moves.
  parent->children.push_back(std::move(n));
  return parent->children.back().get();
}

namespace {

void SortLevel(std::vector<std::unique_ptr<TreeNode>>& level) {
  std::stable_sort(level.begin(), level.end(),
                   [](const auto& a, const auto& b) { return a->sortKey < b->sortKey; });
}

template <typename F>
bool VisitPreOrder(const std::vector<std::unique_ptr<TreeNode>>& roots, F&& f) {
  // Iterative: a deep tree must not exhaust the stack.
  std::vector<const TreeNode*> stack;
  // Nodes are pushed in reverse so the first is popped first, giving left-to-right pre-order; f
  // returning true ends the walk.
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back(it->get());
  while (!stack.empty()) {
    const TreeNode* n = stack.back();
    stack.pop_back();
    if (f(n)) return true;
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(it->get());
  }
  return false;
}

}  // namespace

void FolderTree::Sort() {
  SortLevel(roots_);
  VisitPreOrder(roots_, [](const TreeNode* n) {
    // f runs before a node's children are pushed, so they are then visited in their sorted order.
    SortLevel(const_cast<TreeNode*>(n)->children);
    return false;
  });
}

TreeNode* FolderTree::FindFirstNodeWithRow(int32_t row) const {
  const TreeNode* found = nullptr;
  VisitPreOrder(roots_, [&](const TreeNode* n) {
    if (n->row != row) return false;
    found = n;
    return true;
  });
  return const_cast<TreeNode*>(found);
}

size_t FolderTree::CountNodes() const {
  size_t count = 0;
  VisitPreOrder(roots_, [&](const TreeNode*) {
    ++count;
    return false;
  });
  return count;
}

std::string PathNodeTree(const TreeNode* node) {
  std::vector<const std::string*> parts;
  for (; node; node = node->parent) parts.push_back(&node->caption);
  std::string path;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) path += **it + "/";
  return path;
}

void AccountData::Reset() {
  FolderRows.clear();
  FolderRowInfo.clear();
  rowByFolder_.clear();
  Tree.Clear();
  CurrentRow = -1;
  SortColumn = 1;
  SortAscending = true;
  KeepTree = false;
  BackgroundReload = false;
  TreeChangeGuard = true;
  RecordHistory = false;
}

int32_t AccountData::RowOfFolder(int64_t folderId) const {
  auto it = rowByFolder_.find(folderId);
  return it == rowByFolder_.end() ? -1 : it->second;
}

int32_t AccountData::AddRow(int64_t folderId) {
  const auto row = static_cast<int32_t>(FolderRows.size());
  FolderRows.emplace_back();
  FolderRowInfo.push_back({folderId, false});
  rowByFolder_.emplace(folderId, row);  // keeps the first row of a folder id
  return row;
}

void AccountData::LoadAllFolders(const ArrayOf_tns1_AccountItem& allFolders) {
  Reset();
  // FolderGroups keyed by parent id; each group keeps the service's order.
  std::unordered_map<int64_t, MyArrayOf_tns1_AccountItem> groups;
  groups.reserve(allFolders.size());
  for (const auto& a : allFolders) groups[a.parentId].push_back(ToMyItem(a));
  FolderRows.reserve(allFolders.size() + 1);
  FolderRowInfo.reserve(allFolders.size() + 1);
  std::unordered_set<int64_t> expanded;
  auto newRow = [&](int64_t parentId) {
    int32_t row = AddRow(parentId);
    // Only the first row made for a parent id takes its group; a later row stays empty, which ends
    // a cycle.
    if (expanded.insert(parentId).second) {
      auto it = groups.find(parentId);
      if (it != groups.end()) FolderRows[row] = std::move(it->second);
    }
    return row;
  };
  // Depth-first with an explicit stack: (row, index of the next item, walking backwards).
  std::vector<std::pair<int32_t, int64_t>> stack;
  // For example, row 0 [A(id 5), f, B(id 7)] gives B row 1, B's subfolders the rows after it, and
  // A the next free row.
  int32_t top = newRow(-1);
  stack.emplace_back(top, int64_t(FolderRows[top].size()) - 1);
  while (!stack.empty()) {
    // This copies the frame, because the emplace_back below can reallocate the stack.
    auto [row, index] = stack.back();
    if (index < 0) {
      stack.pop_back();
      continue;
    }
    // The parent's next index is stored before a child frame is pushed, since stack.back() then
    // refers to the child.
    stack.back().second = index - 1;
    MyAccountItem& item = FolderRows[row][size_t(index)];
    if (!item.directory) {
      item.childRow = -1;
      item.typeResolved = false;
      continue;
    }
    item.typeText = kFolderTypeText;
    item.imageIndex = kImageFolder;
    // FolderRowCount() is the number the next AddRow returns, so childRow names the row created
    // just below.
    item.childRow = FolderRowCount();
    const int64_t id = item.id;  // `item` dangles once a row is added
    int32_t child = newRow(id);
    stack.emplace_back(child, int64_t(FolderRows[child].size()) - 1);
  }
}

void AccountData::AddChildNodes(TreeNode* node, int32_t row) {
  // Rows reached twice (a folder listed inside its own subtree) are shown once.
  std::unordered_set<int32_t> visited{row};
  std::vector<std::pair<TreeNode*, int32_t>> stack{{node, row}};
  while (!stack.empty()) {
    auto [parent, r] = stack.back();
    stack.pop_back();
    // A row number outside the rows, such as row 1 when only row 0 exists, leaves the node without
    // children.
    if (r < 0 || r >= FolderRowCount()) continue;
    const auto& items = FolderRows[size_t(r)];
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
      if (!it->directory) continue;
      TreeNode* child = Tree.AddChild(parent, it->name, kImageFolder, it->childRow);
      // Every folder item gets a node, but only the first visit to a row expands it.
      if (visited.insert(it->childRow).second) stack.emplace_back(child, it->childRow);
    }
  }
}

void AccountData::RebuildTree() {
  Tree.Clear();
  // The single root shows row 1, the first row added below row 0.
  TreeNode* root = Tree.AddRoot(kRootCaption, kImageRoot, 1);
  AddChildNodes(root, 1);
  // Sorting happens last, so the reverse order in which siblings were added only decides ties
  // between equal keys.
  Tree.Sort();
}

}  // namespace zd
