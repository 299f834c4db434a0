#pragma once
// The folder tree as a Qt item model over the account browser's FolderTree: no item objects
// of its own, only a side table of each node's place among its siblings (built once per
// rebuild, so parent() and index() stay O(1) for trees of 100,000 folders).
// GUI thread only; the tree must not change behind the model's back: the window tells it of
// every rebuild (setTree) and appended node (nodeAppended).
#include <QAbstractItemModel>
#include <QHash>

#include "browser/account_data.h"

namespace zd::ui {

class FolderTreeModel : public QAbstractItemModel {
  Q_OBJECT
 public:
  enum Roles { RowRole = Qt::UserRole + 1 };  // the folder row a node shows (int)

  explicit FolderTreeModel(QObject* parent = nullptr);

  // The tree was rebuilt (or emptied); nullptr shows nothing.
  void setTree(const FolderTree* tree);
  // `node` was appended as the last child of its parent.
  void nodeAppended(const TreeNode* node);

  QModelIndex indexOf(const TreeNode* node) const;
  const TreeNode* nodeAt(const QModelIndex& index) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  struct Place {
    int row = 0;    // position among the parent's children (or the roots)
    int shown = 0;  // children the views know of
  };

  const FolderTree* tree_ = nullptr;
  QHash<const TreeNode*, Place> places_;
};

}  // namespace zd::ui
