/*
 * Lets entries be dragged between the file list and the folder tree through one event filter on
 * both views' viewports. A left press on an item records the view and position, and a move past
 * the start-drag distance builds the payload with dragData() and runs a QDrag. Drag enter, move
 * and drop events are decoded, and a payload from another process is refused. dropTarget() maps
 * the position to a folder id, and a drop there emits TfMain::moveRequested. Nothing is started or
 * taken while the account is not loaded or the window's busy count is above zero.
 */
#include "ui/ops/item_drag.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QMouseEvent>
#include <QTreeView>

#include "ui/coordinator.h"
#include "ui/main_window.h"
#include "ui/models/file_list_model.h"
#include "ui/models/folder_tree_model.h"

namespace zd::ui {
namespace {

// "source;pid;file ids;folder ids", ids separated by commas. The process id keeps a drag from
// another running copy of the program (another account, perhaps) from being taken.
QByteArray Encode(const QString& source, const QList<qint64>& files, const QList<qint64>& dirs) {
  // Example: files {5, 7} and no folders from the list, in process 4242, encode as
  // "list;4242;5,7;"; an empty list leaves its field empty.
  auto join = [](const QList<qint64>& ids) {
    QStringList parts;
    for (qint64 id : ids) parts << QString::number(id);
    return parts.join(u',');
  };
  return QStringLiteral("%1;%2;%3;%4")
      .arg(source)
      .arg(QCoreApplication::applicationPid())
      .arg(join(files), join(dirs))
      .toUtf8();
}

struct Payload {
  QString source;
  QList<qint64> files, dirs;
};

std::optional<Payload> Decode(const QMimeData* data) {
  if (!data || !data->hasFormat(QLatin1String(ItemDragDrop::kMimeType))) return std::nullopt;
  const QStringList parts =
      QString::fromUtf8(data->data(QLatin1String(ItemDragDrop::kMimeType))).split(u';');
  // A trailing empty field still counts, so "list;4242;5,7;" splits into four parts; a wrong count
  // or another process's id rejects the payload.
  if (parts.size() != 4 || parts[1].toLongLong() != QCoreApplication::applicationPid())
    return std::nullopt;
  Payload p{parts[0], {}, {}};
  auto ids = [](const QString& text, QList<qint64>& out) {
    // SkipEmptyParts turns an empty field into an empty id list rather than one id.
    for (const QString& s : text.split(u',', Qt::SkipEmptyParts)) out << s.toLongLong();
  };
  ids(parts[2], p.files);
  ids(parts[3], p.dirs);
  return p;
}

}  // namespace

ItemDragDrop::ItemDragDrop(TfMain& window) : QObject(&window), w_(window) {
  setObjectName(QStringLiteral("itemDragDrop"));
  // Either view may be missing; the QPointers turn null if a view is destroyed, and every use
  // checks them.
  list_ = w_.findChild<QTreeView*>(QStringLiteral("lwItems"));
  tree_ = w_.findChild<QTreeView*>(QStringLiteral("tvFolders"));
  for (QTreeView* v : {list_.data(), tree_.data()}) {
    if (!v) continue;
    v->viewport()->setAcceptDrops(true);
    v->viewport()->installEventFilter(this);
  }
}

QTreeView* ItemDragDrop::viewOf(QObject* viewport) const {
  if (list_ && viewport == list_->viewport()) return list_;
  if (tree_ && viewport == tree_->viewport()) return tree_;
  return nullptr;
}

QMimeData* ItemDragDrop::dragData(QTreeView* view) const {
  const AccountData& a = w_.coordinator().account();
  QList<qint64> files, dirs;
  QString source;
  if (view == list_ && w_.fileListModel() && view->selectionModel()) {
    source = QStringLiteral("list");
    QModelIndexList rows = view->selectionModel()->selectedRows();
    // Sorting puts the ids in the list's row order rather than the order the rows were selected
    // in.
    std::sort(rows.begin(), rows.end());
    for (const QModelIndex& i : rows) {
      const ListEntry* e = w_.fileListModel()->entryAt(i.row());
      // Entries without a tag are skipped; a childRow of -1 marks a file, any other value a folder
      // entry.
      if (!e || !e->hasTag) continue;
      (e->childRow == -1 ? files : dirs) << e->id;
    }
  } else if (view == tree_ && w_.folderTreeModel()) {
    source = QStringLiteral("tree");
    const TreeNode* node = w_.folderTreeModel()->nodeAt(view->currentIndex());
    // The top node is the account's top folder: it cannot be moved.
    if (node && node->parent && node->row >= 0 && node->row < a.FolderRowCount())
      dirs << a.FolderRowInfo[size_t(node->row)].folderId;
  }
  // nullptr tells eventFilter not to start a drag.
  if (files.isEmpty() && dirs.isEmpty()) return nullptr;
  auto* data = new QMimeData;
  data->setData(QLatin1String(kMimeType), Encode(source, files, dirs));
  return data;
}

std::optional<qint64> ItemDragDrop::dropTarget(QTreeView* view, const QPoint& pos,
                                               const QString& source) const {
  const AccountData& a = w_.coordinator().account();
  const QModelIndex index = view->indexAt(pos);
  int32_t row = -1;
  if (view == tree_ && w_.folderTreeModel()) {
    // In the tree, a node's own row is the target; the range check below rejects rows outside the
    // account's folder rows.
    if (const TreeNode* node = w_.folderTreeModel()->nodeAt(index)) row = node->row;
  } else if (view == list_ && source == QLatin1String("list") && w_.fileListModel()) {
    const ListEntry* e = w_.fileListModel()->entryAt(index.row());
    // The list is a target only for drags that came from the list, and only on a folder entry; a
    // tree drag over the list leaves row at -1.
    if (index.isValid() && e && e->hasTag && e->childRow >= 0) row = e->childRow;
  }
  if (row < 0 || row >= a.FolderRowCount()) return std::nullopt;
  return a.FolderRowInfo[size_t(row)].folderId;
}

bool ItemDragDrop::handleDrag(QTreeView* view, QEvent* event) {
  auto* drag = static_cast<QDropEvent*>(event);
  const auto payload = Decode(drag->mimeData());
  if (!payload) return false;  // files from a file manager: the window takes them
  // While not idle no target is computed, so enter is refused and move and drop are ignored.
  const bool idle = w_.accountLoaded() && w_.busyCount() == 0;
  const auto target =
      idle ? dropTarget(view, drag->position().toPoint(), payload->source) : std::nullopt;
  if (event->type() == QEvent::DragEnter) {
    // The list takes only its own entries; the tree takes both.
    const bool taken = idle && (view == tree_ || payload->source == QLatin1String("list"));
    // Enter is accepted before any target is known, so the following move events keep arriving
    // while the pointer looks for a folder.
    taken ? drag->acceptProposedAction() : drag->ignore();
    return true;
  }
  if (!target) {
    drag->ignore();
    return true;
  }
  // Move and drop are accepted only over a target; a move event just updates the cursor, and only
  // the drop asks for the move.
  drag->setDropAction(Qt::MoveAction);
  drag->accept();
  if (event->type() == QEvent::Drop) emit w_.moveRequested(payload->files, payload->dirs, *target);
  return true;
}

bool ItemDragDrop::eventFilter(QObject* watched, QEvent* event) {
  QTreeView* view = viewOf(watched);
  if (!view) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* me = static_cast<QMouseEvent*>(event);
      // Only a left press on an item arms a drag; a press on empty space leaves the view's own
      // rubber-band selection alone.
      pressed_ = me->button() == Qt::LeftButton && view->indexAt(me->position().toPoint()).isValid()
                     ? view
                     : nullptr;
      pressPos_ = me->position().toPoint();
      return false;
    }
    case QEvent::MouseMove: {
      auto* me = static_cast<QMouseEvent*>(event);
      if (pressed_ != view || !(me->buttons() & Qt::LeftButton)) return false;
      if ((me->position().toPoint() - pressPos_).manhattanLength() <
          QApplication::startDragDistance())
        return false;
      // Disarmed here, so one press starts at most one drag.
      pressed_ = nullptr;
      if (!w_.accountLoaded() || w_.busyCount() > 0 || !view->isEnabled()) return false;
      QMimeData* data = dragData(view);
      if (!data) return true;  // nothing to drag (the top folder): no rubber band either
      auto* drag = new QDrag(view);
      drag->setMimeData(data);
      // exec() blocks until the drag ends; the QDrag takes ownership of the mime data.
      drag->exec(Qt::MoveAction);
      // Consuming the move keeps the view from also changing its selection under the drag.
      return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return handleDrag(view, event);
    default:
      return false;
  }
}

}  // namespace zd::ui
