/*
 * Exposes a FolderTree as a single-column Qt tree whose indexes carry the TreeNode pointer itself.
 * places_ maps each node to its row among its siblings and to how many of its children the views
 * have been told of. setTree rebuilds that table in a model reset, and nodeAppended extends it one
 * row at a time. index, parent and rowCount all read it, so a node missing from places_ has no
 * index and no visible children.
 */
#include "ui/models/folder_tree_model.h"

#include <vector>

#include "browser/visible_name.h"
#include "ui/icons/icons.h"

namespace zd::ui {

FolderTreeModel::FolderTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

void FolderTreeModel::setTree(const FolderTree* tree) {
  beginResetModel();
  tree_ = tree;
  places_.clear();
  if (tree_) {
    // Iterative walk: deep trees must not exhaust the stack.
    std::vector<std::pair<const TreeNode*, int>> stack;
    const auto& roots = tree_->roots();
    places_.reserve(qsizetype(roots.size()));
    // Roots go on the stack with their position in roots(). Each popped node records that row and
    // all its current children as shown, then pushes those children with their positions.
    for (size_t i = 0; i < roots.size(); ++i) stack.emplace_back(roots[i].get(), int(i));
    while (!stack.empty()) {
      auto [node, row] = stack.back();
      stack.pop_back();
      places_.insert(node, Place{row, int(node->children.size())});
      for (size_t i = 0; i < node->children.size(); ++i)
        stack.emplace_back(node->children[i].get(), int(i));
    }
  }
  endResetModel();
}

void FolderTreeModel::nodeAppended(const TreeNode* node) {
  if (!tree_ || !node || !node->parent) return;
  auto parentPlace = places_.find(node->parent);
  if (parentPlace == places_.end()) return;
  // The new node takes the row just past the children already shown. For example, with shown = 3
  // it becomes row 3 and shown becomes 4, so rowCount grows only inside the insert bracket.
  const int row = parentPlace->shown;
  beginInsertRows(indexOf(node->parent), row, row);
  places_[node->parent].shown = row + 1;
  places_.insert(node, Place{row, int(node->children.size())});
  endInsertRows();
}

QModelIndex FolderTreeModel::indexOf(const TreeNode* node) const {
  if (!node) return {};
  auto it = places_.constFind(node);
  if (it == places_.constEnd()) return {};
  return createIndex(it->row, 0, const_cast<TreeNode*>(node));
}

const TreeNode* FolderTreeModel::nodeAt(const QModelIndex& index) const {
  // Indexes from another model carry that model's pointers, so only this model's own indexes are
  // cast back.
  if (!index.isValid() || index.model() != this) return nullptr;
  return static_cast<const TreeNode*>(index.internalPointer());
}

QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (!tree_ || column != 0 || row < 0 || row >= rowCount(parent)) return {};
  if (!parent.isValid()) return createIndex(row, 0, tree_->roots()[size_t(row)].get());
  const TreeNode* p = nodeAt(parent);
  // The bounds test against rowCount(parent) above already limits row to the children the views
  // know of.
  return createIndex(row, 0, p->children[size_t(row)].get());
}

QModelIndex FolderTreeModel::parent(const QModelIndex& child) const {
  const TreeNode* n = nodeAt(child);
  if (!n || !n->parent) return {};
  return indexOf(n->parent);
}

int FolderTreeModel::rowCount(const QModelIndex& parent) const {
  if (!tree_) return 0;
  if (!parent.isValid()) return int(tree_->roots().size());
  if (parent.column() != 0) return 0;
  auto it = places_.constFind(nodeAt(parent));
  return it == places_.constEnd() ? 0 : it->shown;
}

int FolderTreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant FolderTreeModel::data(const QModelIndex& index, int role) const {
  const TreeNode* n = nodeAt(index);
  if (!n) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole:
      // Controls and bidirectional overrides in a name are shown escaped, never applied.
      return QString::fromStdString(VisibleName(n->caption));
    case Qt::DecorationRole:
      return ImageListIcon(n->imageIndex);
    case RowRole:
      return n->row;
    default:
      return {};
  }
}

Qt::ItemFlags FolderTreeModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
}

}  // namespace zd::ui
