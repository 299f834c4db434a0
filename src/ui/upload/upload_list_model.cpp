/*
 * Keeps the upload list's rows as a plain vector, plus a table from entry index to row, so the
 * engine's per-entry updates find their row in constant time. State changes, progress and mode
 * switches only widen one dirty row range (markDirty) and start a single-shot timer. When the
 * timer fires, flushChanges emits a single dataChanged spanning that range, from the Result column
 * to the mark column. setRows instead resets the model and drops any pending range. data() derives
 * a row's text, colour and state image from its EntryState through LookOf, and reads paths and
 * folder flags from UploadState under its lock.
 */
#include "ui/upload/upload_list_model.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <algorithm>

#include "browser/file_types.h"
#include "upload/progress_math.h"
#include "upload/upload_state.h"

namespace zd::ui {
namespace {

// Combined with a single-shot timer that is started only when inactive, this gives at most one
// flush per 100 ms.
constexpr int kFlushEveryMs = 100;

QColor ToQColor(Rgb c) { return QColor(c.r, c.g, c.b); }

// A 16×16 transparent base, the size of the state images' column.
QPixmap Canvas() {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  return pm;
}

// Only 46, 47 and 48 have their own cases; any other index reaching here gets the red cross.
QIcon StatePicture(int imageIndex) {
  QPixmap pm = Canvas();
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  switch (imageIndex) {
    case 46: {  // queued: a clock face
      p.setPen(QPen(QColor(90, 110, 140), 1.5));
      p.setBrush(QColor(235, 242, 250));
      p.drawEllipse(QRectF(2, 2, 12, 12));
      p.drawLine(QPointF(8, 8), QPointF(8, 4.5));
      p.drawLine(QPointF(8, 8), QPointF(10.5, 9.5));
      break;
    }
    case 47: {  // being sent: an arrow up
      QPainterPath arrow;
      arrow.moveTo(8, 2);
      arrow.lineTo(14, 8);
      arrow.lineTo(10.5, 8);
      arrow.lineTo(10.5, 14);
      arrow.lineTo(5.5, 14);
      arrow.lineTo(5.5, 8);
      arrow.lineTo(2, 8);
      arrow.closeSubpath();
      p.setPen(QPen(QColor(30, 90, 170), 1));
      p.setBrush(QColor(70, 140, 220));
      p.drawPath(arrow);
      break;
    }
    case 48: {  // done: a green check mark
      p.setPen(QPen(QColor(0, 140, 0), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
      break;
    }
    default: {  // not done, the remove mark: a red cross
      p.setPen(QPen(QColor(210, 30, 30), 2.5, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(4, 4), QPointF(12, 12));
      p.drawLine(QPointF(12, 4), QPointF(4, 12));
      break;
    }
  }
  return QIcon(pm);
}

}  // namespace

QIcon DefaultUploadIcon(int imageIndex) {
  // The state images are drawn here. The folder index gets the style's folder icon and every other
  // index the generic file icon; with no application style the icon is null.
  if (imageIndex >= kImageUploadState46 && imageIndex <= kImageRedCross)
    return StatePicture(imageIndex);
  QStyle* style = QApplication::style();
  if (!style) return {};
  if (imageIndex == kImageFolder) return style->standardIcon(QStyle::SP_DirIcon);
  return style->standardIcon(QStyle::SP_FileIcon);
}

UploadListModel::UploadListModel(const UploadState& state, QObject* parent)
    : QAbstractTableModel(parent),
      state_(state),
      iconProvider_(DefaultUploadIcon),
      progressText_(kZeroProgressText) {
  // Because the timer is not restarted while active, the delay runs from the first change: changes
  // at 0, 50 and 90 ms all flush together at 100 ms.
  flush_.setSingleShot(true);
  flush_.setInterval(kFlushEveryMs);
  connect(&flush_, &QTimer::timeout, this, &UploadListModel::flushChanges);
}

void UploadListModel::setIconProvider(IconProvider provider) {
  // A null provider brings back the built-in pictures. The cache is emptied, and every cell is
  // announced so that cached icons are fetched again.
  iconProvider_ = provider ? std::move(provider) : IconProvider(DefaultUploadIcon);
  iconCache_.clear();
  if (!rows_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, ColMark));
}

int UploadListModel::StateImageIndex(StateImage image) {
  switch (image) {
    case StateImage::Queued:
      return kImageUploadState46;
    case StateImage::Uploading:
      return kImageUploadState47;
    case StateImage::Done:
      return kImageCheckMark;
    case StateImage::NotDone:
      return kImageRedCross;
  }
  // Covers a StateImage value outside the four named cases.
  return kImageRedCross;
}

QIcon UploadListModel::icon(int imageIndex) const {
  if (imageIndex < 0) return {};
  // The cache grows on demand up to the highest index asked for. A slot that is still null is
  // asked of the provider again on each call.
  if (static_cast<size_t>(imageIndex) >= iconCache_.size()) iconCache_.resize(imageIndex + 1);
  QIcon& cached = iconCache_[imageIndex];
  if (cached.isNull()) cached = iconProvider_(imageIndex);
  return cached;
}

int UploadListModel::rowCount(const QModelIndex& parent) const {
  // A flat table: a valid parent has no children.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int UploadListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

const UploadRow* UploadListModel::rowAt(int row) const {
  return row >= 0 && row < static_cast<int>(rows_.size()) ? &rows_[row] : nullptr;
}

int UploadListModel::rowOfEntry(int32_t entryIndex) const {
  // -1 for a negative index, an index past the table, or an entry that has no row (its slot holds
  // -1).
  if (entryIndex < 0 || entryIndex >= static_cast<int32_t>(rowOfEntry_.size())) return -1;
  return rowOfEntry_[entryIndex];
}

QString UploadListModel::entryPath(int row) const {
  const UploadRow* r = rowAt(row);
  if (!r) return {};
  // The entry array belongs to the engine and is read under the state's mutex; the row's stored
  // Index is checked against its current size.
  auto lock = state_.lock();
  const auto& list = state_.arrayTItemToUpload;
  if (r->Index < 0 || r->Index >= static_cast<int32_t>(list.size())) return {};
  return QString::fromStdString(list[r->Index].Path);
}

bool UploadListModel::isFolderRow(int row) const {
  const UploadRow* r = rowAt(row);
  if (!r) return false;
  auto lock = state_.lock();
  const auto& list = state_.arrayTItemToUpload;
  return r->Index >= 0 && r->Index < static_cast<int32_t>(list.size()) && !list[r->Index].IsFile;
}

QVariant UploadListModel::data(const QModelIndex& index, int role) const {
  const UploadRow* r = index.isValid() ? rowAt(index.row()) : nullptr;
  if (!r) return {};
  const EntryStateLook& look = LookOf(r->State);
  const int col = index.column();
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      switch (col) {
        case ColName:
          return QString::fromStdString(r->Caption);
        case ColResult:
          return QString::fromUtf8(look.text);
        case ColSize:
          return QString::fromStdString(r->SizeText);
        case ColType:
          return QString::fromStdString(r->TypeText);
        default:
          // Columns without text, such as the mark column, still give their state text to
          // accessibility tools.
          return role == Qt::AccessibleTextRole ? QString::fromUtf8(look.text) : QVariant();
      }
    case Qt::DecorationRole:
      if (col == ColName) return r->CaptionIcon == kNoIcon ? QVariant() : icon(r->CaptionIcon);
      if (col == ColMark) return icon(StateImageIndex(look.image));
      return {};
    case Qt::ForegroundRole:
      if (col == ColResult) return ToQColor(look.color);
      return {};
    case Qt::TextAlignmentRole:
      if (col == ColSize) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
      return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ToolTipRole: {
      QString path = entryPath(index.row());
      return path.isEmpty() ? QVariant() : QVariant(path);
    }
    case StateRole:
      return static_cast<int>(r->State);
    case LevelRole:
      return r->Level;
    case EntryIndexRole:
      return r->Index;
    case IsFolderRole:
      return isFolderRow(index.row());
    case RemovableRole:
      // The remove mark applies only outside upload mode and while the entry is still Idle.
      return !uploadMode_ && r->State == EntryState::Idle;
    case ProgressRole:
      // Only the bar row reports a position; every other row gets -1, which the delegate takes as
      // no bar.
      return index.row() == barRow_ ? barPosition_ : -1;
    case ProgressTextRole:
      return index.row() == barRow_ ? progressText_ : QString();
    default:
      return {};
  }
}

QVariant UploadListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::DisplayRole) {
    // Five captions, one per column; the mark column's caption is blank.
    static const char* const kCaptions[] = {"Name", "Result", "Size", "Type", " "};
    if (section >= 0 && section < ColumnCount) return QString::fromLatin1(kCaptions[section]);
  }
  if (role == Qt::TextAlignmentRole && section == ColSize)
    return QVariant(Qt::AlignRight | Qt::AlignVCenter);
  return {};
}

Qt::ItemFlags UploadListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void UploadListModel::setRows(std::vector<UploadRow> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  // The table is sized to the largest index + 1, and entries without a row keep -1. For example,
  // rows with Index 0, 2 and 5 give six slots, with 1, 3 and 4 at -1; no rows give an empty table.
  int32_t maxIndex = -1;
  for (const auto& r : rows_) maxIndex = std::max(maxIndex, r.Index);
  rowOfEntry_.assign(static_cast<size_t>(maxIndex + 1), -1);
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].Index >= 0) rowOfEntry_[rows_[i].Index] = static_cast<int32_t>(i);
  // The bar row and the dirty range named rows of the old set. The timer stops because the reset
  // already repaints everything.
  barRow_ = -1;
  dirtyLast_ = -1;
  flush_.stop();
  endResetModel();
  // The bar follows the entry, wherever its row went.
  progressRowChanged(state_.CurrentListIndex);
}

void UploadListModel::setRowState(int32_t entryIndex, EntryState s) {
  int row = rowOfEntry(entryIndex);
  // An unknown entry or an unchanged state causes no redraw.
  if (row < 0 || rows_[row].State == s) return;
  rows_[row].State = s;
  markDirty(row);
}

void UploadListModel::setAllRowStates(const std::vector<EntryState>& states) {
  // States are applied by row position, not entry index; if the lengths differ, the extra states
  // or rows are left as they are.
  const size_t n = std::min(states.size(), rows_.size());
  for (size_t i = 0; i < n; ++i) {
    if (rows_[i].State == states[i]) continue;
    rows_[i].State = states[i];
    markDirty(static_cast<int>(i));
  }
}

void UploadListModel::setProgress(int barPosition, const QString& text) {
  // Clamped so that 130 shows a full bar and -5 an empty one. Without a bar row the values are
  // only stored, for a row that starts showing them later.
  barPosition_ = std::clamp(barPosition, 0, 100);
  progressText_ = text;
  if (barRow_ >= 0) markDirty(barRow_);
}

void UploadListModel::progressRowChanged(int32_t entryIndex) {
  // The bar row comes from UploadState's CurrentListIndex; `entryIndex` is only marked so that its
  // own row redraws.
  const int newRow = state_.DrawItemProgress ? rowOfEntry(state_.CurrentListIndex) : -1;
  if (newRow != barRow_) {
    // The old row is marked so that its bar is erased.
    if (barRow_ >= 0) markDirty(barRow_);
    barRow_ = newRow;
  }
  if (barRow_ >= 0) {
    markDirty(barRow_);
  } else {
    // No row shows the bar: the next one starts from nothing.
    progressText_ = QString::fromLatin1(kZeroProgressText);
    barPosition_ = 0;
  }
  if (int row = rowOfEntry(entryIndex); row >= 0) markDirty(row);
}

void UploadListModel::setUploadMode(bool on) {
  if (uploadMode_ == on) return;
  uploadMode_ = on;
  // Marking the first and last rows widens the range to every row, so all Removable cells redraw;
  // 500 rows give the range 0..499.
  if (!rows_.empty()) markDirty(0), markDirty(static_cast<int>(rows_.size()) - 1);
}

void UploadListModel::markDirty(int row) {
  // A negative dirtyLast_ means nothing is pending, so a new range starts at this row.
  if (dirtyLast_ < 0) {
    dirtyFirst_ = dirtyLast_ = row;
  } else {
    dirtyFirst_ = std::min(dirtyFirst_, row);
    dirtyLast_ = std::max(dirtyLast_, row);
  }
  if (!flush_.isActive()) flush_.start();
}

void UploadListModel::flushChanges() {
  // Stopping the timer keeps a direct call, such as flushViewChanges, from being followed by an
  // idle timeout.
  flush_.stop();
  if (dirtyLast_ < 0) return;
  // Clamped to the current rows; with no rows, last is -1 and nothing is emitted.
  const int last = std::min(dirtyLast_, rowCount() - 1);
  const int first = dirtyFirst_;
  // The range is cleared before emitting, so marks made by slots reacting to dataChanged start a
  // new range.
  dirtyLast_ = -1;
  if (first > last) return;
  // Only the state-bearing cells change: the "Result" text and the state image.
  emit dataChanged(index(first, ColResult), index(last, ColMark),
                   {Qt::DisplayRole, Qt::DecorationRole, Qt::ForegroundRole, StateRole,
                    RemovableRole, ProgressRole, ProgressTextRole});
}

}  // namespace zd::ui
