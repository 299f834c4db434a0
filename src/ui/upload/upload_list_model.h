#pragma once
// The upload list as an item model for `lwUploadFiles`: one row per entry that is not removed,
// in array order, five columns ("Name", "Result", "Size", "Type" and the remove mark).
//
// The engine hands the rows over through the upload list port (UploadListAdapter); the model
// keeps them as plain rows, so 100,000 entries cost one vector and no widget item each.
// State and progress changes are collected and reach the views as `dataChanged` of the
// changed cells at most every flushIntervalMs() (about ten times a second); a whole new set
// of rows is a model reset at once.
//
// GUI thread only. Reads UploadState (the entries' paths, DrawItemProgress, CurrentListIndex)
// under its mutex.
#include <QAbstractTableModel>
#include <QIcon>
#include <QTimer>
#include <functional>
#include <vector>

#include "upload/entry_state.h"
#include "upload/upload_view.h"

namespace zd {
struct UploadState;
}

namespace zd::ui {

class UploadListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { ColName = 0, ColResult, ColSize, ColType, ColMark, ColumnCount };
  enum Role {
    StateRole = Qt::UserRole + 1,  // int(EntryState)
    LevelRole,                     // the entry's Level (-1 top level)
    EntryIndexRole,                // the entry's index in the upload list array
    IsFolderRole,                  // the row's entry is a folder entry
    RemovableRole,                 // the remove mark applies: not yet uploaded, no process
    ProgressRole,                  // the bar's position 0..100 in the row being sent, else -1
    ProgressTextRole,              // the text over that bar ("512 KB (50%)")
  };
  // Icons by the shared image list's index: a caption's file-type image, the state images
  // 46 (queued), 47 (being sent), 48 (done) and 49 (not done, the remove mark).
  using IconProvider = std::function<QIcon(int imageIndex)>;

  explicit UploadListModel(const UploadState& state, QObject* parent = nullptr);

  void setIconProvider(IconProvider provider);
  static int StateImageIndex(StateImage image);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // --- What the engine's port hands over ---
  void setRows(std::vector<UploadRow> rows);
  void setRowState(int32_t entryIndex, EntryState state);
  void setAllRowStates(const std::vector<EntryState>& states);
  // The progress snapshot of the row being sent.
  void setProgress(int barPosition, const QString& text);
  // The row of `entryIndex` starts or stops showing the bar (DrawItemProgress and
  // CurrentListIndex of UploadState). When no row shows it, the text returns to "0 KB (0%)".
  void progressRowChanged(int32_t entryIndex);
  void setUploadMode(bool on);
  bool uploadMode() const { return uploadMode_; }

  // --- Lookups for the view's handlers ---
  const UploadRow* rowAt(int row) const;
  int rowOfEntry(int32_t entryIndex) const;  // -1 when no row names it
  int barRow() const { return barRow_; }
  QString progressText() const { return progressText_; }
  // The full path of the row's entry, read through its stored index (range-checked); empty
  // when the index names no entry.
  QString entryPath(int row) const;
  bool isFolderRow(int row) const;

  // Changes not yet announced reach the views now.
  void flushChanges();
  void setFlushIntervalMs(int ms) { flush_.setInterval(ms); }
  int flushIntervalMs() const { return flush_.interval(); }
  bool hasPendingChanges() const { return dirtyLast_ >= 0; }

 private:
  void markDirty(int row);
  QIcon icon(int imageIndex) const;

  const UploadState& state_;
  std::vector<UploadRow> rows_;
  std::vector<int32_t> rowOfEntry_;  // by entry index; -1 for removed entries
  IconProvider iconProvider_;
  mutable std::vector<QIcon> iconCache_;
  // The list's mode as the queued port steps last applied it, not ListInUploadMode itself: the
  // engine changes that under its lock on any thread, and the rows here may lag it by a flush.
  bool uploadMode_ = false;
  int barRow_ = -1;
  int barPosition_ = 0;
  QString progressText_;
  int dirtyFirst_ = 0, dirtyLast_ = -1;
  QTimer flush_;
};

// The built-in pictures of the state images and file types, drawn by the program; the main
// window's icon theme replaces them through setIconProvider.
QIcon DefaultUploadIcon(int imageIndex);

}  // namespace zd::ui
