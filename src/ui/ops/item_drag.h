#pragma once
// Dragging entries of the file list or a node of the folder tree onto a folder of the window.
//
// A drag carries the ids of the dragged files and folders in a type of its own, so files from a
// file manager never mix with it (those go to the upload list through the window). The tree
// takes drags from the list and the tree; the list takes drags from the list only, and only onto
// a folder entry. A drop on a folder asks the window to move the entries there
// (TfMain::moveRequested); a drop on a file or elsewhere does nothing, and the top folder
// cannot be dragged. GUI thread only.
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <optional>

class QMimeData;
class QTreeView;

namespace zd::ui {

class TfMain;

class ItemDragDrop : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kMimeType = "application/x-zoroduzo-items";

  explicit ItemDragDrop(TfMain& window);

  // What a drag from `view` would carry now (the list's selection, the tree's current node);
  // nullptr when there is nothing to drag.
  QMimeData* dragData(QTreeView* view) const;
  // The folder id a drop at `pos` (viewport coordinates) of `view` would move into, for a drag
  // from `source` ("list" or "tree"); nullopt where a drop does nothing.
  std::optional<qint64> dropTarget(QTreeView* view, const QPoint& pos, const QString& source) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QTreeView* viewOf(QObject* viewport) const;
  bool handleDrag(QTreeView* view, QEvent* event);

  TfMain& w_;
  QPointer<QTreeView> list_;
  QPointer<QTreeView> tree_;
  QPoint pressPos_;
  QPointer<QTreeView> pressed_;
};

}  // namespace zd::ui
