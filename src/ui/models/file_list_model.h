#pragma once
// The file list as a Qt table model over the account browser's list entries (one plain struct
// per row, no item objects): "Name" with icon, "Size" (right-aligned), "Type", "Time", and the
// two icon columns for renaming and deleting. A folder of 100,000 files is one vector swap.
// GUI thread only.
#include <QAbstractTableModel>
#include <vector>

#include "browser/file_list.h"

namespace zd::ui {

class FileListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { NameColumn, SizeColumn, TypeColumn, TimeColumn, RenameColumn, DeleteColumn };
  enum Roles {
    IdRole = Qt::UserRole + 1,  // qint64, the item's id (ItemTag)
    ChildRowRole,               // int, the folder's row; -1 for a file
    HasTagRole,                 // bool, false for the "Refreshing" placeholder
  };
  static constexpr int kColumnCount = 6;

  explicit FileListModel(QObject* parent = nullptr);

  void setEntries(std::vector<ListEntry> entries);
  const std::vector<ListEntry>& entries() const { return entries_; }
  const ListEntry* entryAt(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  std::vector<ListEntry> entries_;
};

}  // namespace zd::ui
