/*
 * Presents a vector of ListEntry rows as a six-column table for Qt views, answering every role
 * straight from the row's struct. setEntries swaps the whole vector inside a model reset, so views
 * drop their indexes and ask again. entryAt is the bounds-checked lookup that data() and flags()
 * share. Rows without a tag get no size, no rename or delete icons or tooltips, and are enabled
 * but not selectable or draggable.
 */
#include "ui/models/file_list_model.h"

#include "browser/visible_name.h"
#include "ui/icons/icons.h"

namespace zd::ui {

FileListModel::FileListModel(QObject* parent) : QAbstractTableModel(parent) {}

// Taking the vector by value lets callers move a built list in, and the reset brackets the swap so
// no view keeps indexes into the old rows.
void FileListModel::setEntries(std::vector<ListEntry> entries) {
  beginResetModel();
  entries_ = std::move(entries);
  endResetModel();
}

const ListEntry* FileListModel::entryAt(int row) const {
  // Any row outside 0..size()-1, including -1, gives nullptr, so callers test the result instead
  // of the row.
  if (row < 0 || size_t(row) >= entries_.size()) return nullptr;
  return &entries_[size_t(row)];
}

int FileListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(entries_.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
  const ListEntry* e = index.isValid() ? entryAt(index.row()) : nullptr;
  if (!e) return {};
  const int col = index.column();
  switch (role) {
    case Qt::DisplayRole:
      switch (col) {
        // Controls and bidirectional overrides in a name are shown escaped, never applied.
        case NameColumn: return QString::fromStdString(VisibleName(e->caption));
        case SizeColumn: return e->hasTag ? QString::fromStdString(e->sizeText) : QString();
        case TypeColumn: return QString::fromStdString(e->typeText);
        case TimeColumn: return QString::fromStdString(e->timeText);
        default: return {};
      }
    case Qt::DecorationRole:
      // Only the Name column has an item icon, and a negative image index gives no icon rather
      // than a lookup.
      if (col == NameColumn)
        return e->imageIndex >= 0 ? QVariant(ImageListIcon(e->imageIndex)) : QVariant();
      if (!e->hasTag) return {};
      if (col == RenameColumn) return RenameColumnIcon();
      if (col == DeleteColumn) return DeleteColumnIcon();
      return {};
    case Qt::TextAlignmentRole:
      if (col == SizeColumn) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
      return {};
    case Qt::ToolTipRole:
      if (!e->hasTag) return {};
      if (col == RenameColumn) return tr("Rename");
      if (col == DeleteColumn) return tr("Delete");
      return {};
    case Qt::AccessibleTextRole:
      if (col == RenameColumn) return e->hasTag ? tr("Rename") : QString();
      if (col == DeleteColumn) return e->hasTag ? tr("Delete") : QString();
      // Other columns read out the text they display. The icon columns have no display text, so
      // they get their own words, which are empty on untagged rows.
      return data(index, Qt::DisplayRole);
    case IdRole: return qint64(e->id);
    case ChildRowRole: return int(e->childRow);
    case HasTagRole: return e->hasTag;
    default: return {};
  }
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::DisplayRole) {
    switch (section) {
      case NameColumn: return tr("Name");
      case SizeColumn: return tr("Size");
      case TypeColumn: return tr("Type");
      case TimeColumn: return tr("Time");
      case RenameColumn:
      case DeleteColumn: return QStringLiteral(" ");
      default: return {};
    }
  }
  if (role == Qt::AccessibleTextRole) {
    if (section == RenameColumn) return tr("Rename");
    if (section == DeleteColumn) return tr("Delete");
    // For Name this yields "Name". The icon columns display a single space, so they are spoken by
    // their action name instead.
    return headerData(section, orientation, Qt::DisplayRole);
  }
  if (role == Qt::TextAlignmentRole && section == SizeColumn)
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  return {};
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const {
  const ListEntry* e = index.isValid() ? entryAt(index.row()) : nullptr;
  if (!e) return Qt::NoItemFlags;
  if (!e->hasTag) return Qt::ItemIsEnabled;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
  // Only folder rows, whose childRow is 0 or more, accept drops; a file row (-1) can be dragged
  // but not dropped onto.
  if (e->childRow >= 0) f |= Qt::ItemIsDropEnabled;
  return f;
}

}  // namespace zd::ui
