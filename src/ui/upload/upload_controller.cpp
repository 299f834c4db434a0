/*
 * Ties the upload engine to the window. It owns the lock, the port queue, the list model and both
 * adapters, and it builds the engine's context with the lock-wrapped UiThread and Dialogs. Every
 * GUI-thread entry into engine code takes EngineGuard, so it never interleaves with a worker's
 * step. The queue's apply callbacks feed the model and the window adapter. attach() connects a
 * list view whose event filter turns mouse moves, releases and the Delete key into cursor changes,
 * nested selection and row deletion. The destructor stops the engine and keeps serving events
 * until the engine's threads have ended.
 */
#include "ui/upload/upload_controller.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTreeView>
#include <atomic>
#include <thread>

#include "core/paths.h"
#include "core/ports.h"
#include "ui/upload/upload_result_delegate.h"
#include "upload/upload_list_file.h"

namespace zd::ui {
namespace {

std::vector<std::string> ToStd(const QStringList& paths) {
  std::vector<std::string> out;
  out.reserve(paths.size());
  for (const QString& p : paths) out.push_back(p.toStdString());
  return out;
}

QHeaderView* HeaderOf(QAbstractItemView* view) {
  if (auto* tree = qobject_cast<QTreeView*>(view)) return tree->header();
  return nullptr;
}

}  // namespace

// The context gets engineUi_ and engineDialogs_ rather than the raw services, so engine steps run
// under lock_ and an open message box releases it.
UploadController::UploadController(UploadServices services, QObject* parent)
    : QObject(parent),
      engineUi_(services.ui, lock_),
      engineDialogs_(services.dialogs, lock_),
      model_(state_, this),
      queue_(&lock_),
      listView_(model_, widgets_, queue_),
      window_(model_, widgets_, queue_),
      ctx_{state_,          listView_,       services.log,     engineDialogs_,
           engineUi_,       services.clock,  services.limits,  services.session,
           services.proxy,  services.paths} {
  // These callbacks run in applyBatch's order: row states, then the progress snapshot, then
  // redraws. model_.flushChanges() follows each non-empty flush and announces the changed cells
  // together.
  queue_.setApply(UploadPortQueue::Apply{
      [this](int32_t entry, EntryState state) { model_.setRowState(entry, state); },
      [this](const ProgressDisplay& d) { window_.showProgress(d); },
      [this](int32_t entry) { model_.progressRowChanged(entry); },
      [this] { model_.flushChanges(); }});
  // resume_ is made first because both list_ and engine_ take it.
  resume_ = std::make_unique<ResumeSessions>(ctx_);
  list_ = std::make_unique<UploadList>(ctx_, resume_.get());
  engine_ = std::make_unique<UploadEngine>(ctx_, *list_, *resume_, services.options, window_);
}

UploadController::~UploadController() {
  // Stop a running process (it stays resumable) and let its threads end. They may be handing
  // a step to this thread, so this thread keeps serving them meanwhile.
  engine_->RequestStop();
  // Closing before the threads end drops any step they still hand over, so nothing is applied to a
  // window that is going away.
  queue_.close();  // what is still on its way is not shown any more
  std::atomic<bool> done{false};
  // Destroying the engine runs on its own thread while this thread processes non-input events in
  // 20 ms slices, so anything the ending threads wait on from the GUI thread can still run. The
  // atomic flag lets the loop see the end.
  std::thread ender([&] {
    engine_.reset();
    resume_->WaitForCancelThreads();
    done = true;
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
  ender.join();
}

void UploadController::attach(QAbstractItemView* list, QObject* root) {
  widgets_ = UploadWidgets::Find(root);
  // An explicitly passed list replaces the one found by name.
  if (list) widgets_.list = list;
  view_ = widgets_.list;
  // Without a list nothing is attached, and every mouse and key handler below returns early on a
  // null view_.
  if (!view_) return;
  view_->setModel(&model_);
  delegate_ = new UploadResultDelegate(view_);
  view_->setItemDelegateForColumn(UploadListModel::ColResult, delegate_);
  view_->setItemDelegateForColumn(UploadListModel::ColMark, delegate_);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->setMouseTracking(true);
  // The viewport gets the mouse events and the view gets the keys, so the filter is installed on
  // both.
  view_->viewport()->installEventFilter(this);
  view_->installEventFilter(this);
  if (auto* tree = qobject_cast<QTreeView*>(view_.data())) {
    tree->setRootIsDecorated(false);
    tree->setUniformRowHeights(true);  // 100,000 rows stay fast to lay out
    tree->setSortingEnabled(false);
    tree->setItemsExpandable(false);
  }
  // A freshly attached list starts in the list layout, not the upload layout.
  ApplyUploadColumns(view_, false);
}

int UploadController::restoreSavedList() {
  // Holds the engine lock so that loading the saved list cannot interleave with a worker's step.
  EngineGuard guard(lock_);
  return GetUploadList(ctx_, *list_);
}

bool UploadController::restoreSavedListOnce() {
  const std::string& file = ctx_.paths.UploadListFile;
  // An empty path or the path already restored returns false without loading; a second call with
  // the same file returns false.
  if (file.empty() || file == restoredFrom_) return false;
  restoredFrom_ = file;
  restoreSavedList();
  return true;
}

int64_t UploadController::savedUploadFolder() {
  // Reads under the state's own lock; an empty list gives 0.
  auto lock = state_.lock();
  const auto& list = state_.arrayTItemToUpload;
  return list.empty() ? 0 : list[0].TargetFolderId;
}

void UploadController::checkForResume() {
  EngineGuard guard(lock_);
  resume_->CheckForResume();
}

void UploadController::addPaths(const QStringList& paths) {
  EngineGuard guard(lock_);
  if (state_.ListInUploadMode) {
    // Goes through engineDialogs_, which lets go of lock_ while the box is open.
    engineDialogs_.show("Cannot add items",
                    "You cannot add files or folders when upload process is already running.",
                    DialogIcon::Information, DialogButtons::Ok);
    return;
  }
  if (!paths.isEmpty()) list_->AddPathsToUpload(ToStd(paths));
}

void UploadController::addQuotedPaths(const QString& text) {
  EngineGuard guard(lock_);
  list_->WMCopyData(text.toStdString());
}

void UploadController::selectFiles(QWidget* parent) {
  // The file dialog opens without the lock; addPaths takes it afterwards.
  QStringList files =
      QFileDialog::getOpenFileNames(parent, QStringLiteral("Select Files"), QDir::currentPath());
  if (!files.isEmpty()) addPaths(files);
}

void UploadController::selectFolder(QWidget* parent) {
  QString folder = QFileDialog::getExistingDirectory(parent, QStringLiteral("Select Folder"),
                                                     QDir::homePath());
  if (!folder.isEmpty()) addPaths({folder});
}

void UploadController::clearAll() {
  EngineGuard guard(lock_);
  list_->tbClearAllClick();
}

bool UploadController::upload(bool confirm) {
  EngineGuard guard(lock_);
  return engine_->tbUploadClick(confirm);
}

void UploadController::stop() {
  EngineGuard guard(lock_);
  engine_->sbStopClick();
}

void UploadController::setClearAfterUpload(bool value) {
  EngineGuard guard(lock_);
  list_->setClearAfterUpload(value);
}

bool UploadController::deleteSelected() {
  // Rows cannot be deleted during an upload.
  if (!view_ || state_.ListInUploadMode) return false;
  queue_.flush();  // the rows as the engine has them now, before the selection is read
  std::vector<int32_t> entries;
  for (const QModelIndex& i : view_->selectionModel()->selectedRows())
    entries.push_back(i.data(UploadListModel::EntryIndexRole).toInt());
  if (entries.empty()) return false;
  // The lock is taken only after the selection has been read into entry indexes.
  EngineGuard guard(lock_);
  return list_->DeleteItem(entries);
}

// A point hits the mark when it lies strictly inside the mark column and its row is removable.
// With the column at x 0..16, x 1..15 hits. Without a header the cell's rect is used, with
// right()+1 because QRect::right() is inclusive.
bool UploadController::overRemoveMark(const QPoint& pos) const {
  if (!view_ || state_.ListInUploadMode) return false;
  QModelIndex at = view_->indexAt(pos);
  if (!at.isValid()) return false;
  QHeaderView* header = HeaderOf(view_);
  int left, right;
  if (header) {
    left = header->sectionViewportPosition(UploadListModel::ColMark);
    right = left + header->sectionSize(UploadListModel::ColMark);
  } else {
    QRect cell = view_->visualRect(model_.index(at.row(), UploadListModel::ColMark));
    left = cell.left();
    right = cell.right() + 1;
  }
  if (!(left < pos.x() && pos.x() < right)) return false;
  return model_.index(at.row(), 0).data(UploadListModel::RemovableRole).toBool();
}

void UploadController::listMouseMoved(const QPoint& pos) {
  if (!view_) return;
  if (overRemoveMark(pos))
    view_->viewport()->setCursor(Qt::PointingHandCursor);
  else
    view_->viewport()->unsetCursor();
}

void UploadController::listMouseReleased(const QPoint& pos) {
  if (!view_ || state_.ListInUploadMode) return;
  queue_.flush();
  QModelIndex at = view_->indexAt(pos);
  if (!at.isValid()) return;
  // The remove mark is hit-tested here, at the release itself: a cursor shape left from an
  // earlier move may belong to a row that has moved since.
  const bool onMark = overRemoveMark(pos);
  // Clicking a folder row adds its nested rows to the selection before any deletion, so removing a
  // folder also removes its contents.
  if (model_.isFolderRow(at.row())) selectNestedRows(at.row());
  if (onMark) {
    deleteSelected();
    // Rows have shifted after the delete, so the cursor is re-checked at its current position.
    listMouseMoved(view_->viewport()->mapFromGlobal(QCursor::pos()));
  }
}

void UploadController::selectNestedRows(int folderRow) {
  const UploadRow* folder = model_.rowAt(folderRow);
  if (!folder) return;
  QItemSelection extra;
  int last = folderRow;
  // Stops at the first row that is not deeper than the folder. A Level 1 folder at row 3, followed
  // by Level 2 rows 4 and 5 and a Level 1 row 6, selects rows 4 and 5.
  for (int r = folderRow + 1; r < model_.rowCount(); ++r) {
    if (model_.rowAt(r)->Level <= folder->Level) break;
    last = r;
  }
  // A folder with no nested rows adds nothing to the selection.
  if (last == folderRow) return;
  extra.select(model_.index(folderRow + 1, 0),
               model_.index(last, UploadListModel::ColumnCount - 1));
  view_->selectionModel()->select(extra, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

bool UploadController::listKeyPressed(int key) {
  // Only Delete, outside upload mode, with a view and a selection, is handled; other keys go on to
  // the view.
  if (key != Qt::Key_Delete || state_.ListInUploadMode || !view_) return false;
  if (!view_->selectionModel() || !view_->selectionModel()->hasSelection()) return false;
  deleteSelected();
  return true;
}

bool UploadController::eventFilter(QObject* watched, QEvent* event) {
  if (view_ && watched == view_->viewport()) {
    switch (event->type()) {
      case QEvent::MouseMove:
        listMouseMoved(static_cast<QMouseEvent*>(event)->position().toPoint());
        break;
      case QEvent::MouseButtonRelease:
        // The view finishes its own selection first; the handler then extends or removes it.
        QObject::eventFilter(watched, event);
        // Removing the filter while the event is sent again keeps it from re-entering this filter.
        // Reinstalling it afterwards and returning true keeps the view from getting the same
        // release a second time.
        view_->viewport()->removeEventFilter(this);
        QCoreApplication::sendEvent(watched, event);
        view_->viewport()->installEventFilter(this);
        listMouseReleased(static_cast<QMouseEvent*>(event)->position().toPoint());
        return true;
      case QEvent::Leave:
        view_->viewport()->unsetCursor();
        break;
      default:
        break;
    }
  } else if (view_ && watched == view_ && event->type() == QEvent::KeyPress) {
    // The key is swallowed only when a deletion was attempted.
    if (listKeyPressed(static_cast<QKeyEvent*>(event)->key())) return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace zd::ui
