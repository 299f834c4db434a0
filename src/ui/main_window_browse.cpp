// The account browser inside the main window: the BrowserView port, folder navigation
// (tree, history, Up, opening entries), the link area, keys and mouse of the file list,
// sorting, refresh, and the account load. Service calls run on workers of the coordinator;
// the window holds one busy count for each whole operation.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include "browser/file_types.h"
#include "browser/navigation.h"
#include "browser/login_thread.h"
#include "ui/coordinator.h"
#include "ui/main_window.h"
#include "ui/models/file_list_model.h"
#include "ui/models/folder_tree_model.h"

namespace zd::ui {

namespace {

// The remembered sign-in has no window of its own: its states are not drawn.
class SilentLoginView final : public LoginView {
 public:
  // The remembered sign-in never reports through these calls. Its result is read only from
  // `ctx_.session.SignedIn` once the poll loop ends.
  void ShowWaiting() override {}
  void ShowInput() override {}
  void CloseAccepted() override {}
};

// This is the width of the rename and delete columns. It is also the header's minimum section
// size, so no column can be dragged narrower than these icons.
constexpr int kIconColumnWidth = 22;

}  // namespace

// The selection model is created by `setModel`, so the `currentChanged` connection further down
// only works after both models are set. The `action()` lookups also need `createActions` to have
// run before this method.
void TfMain::wireBrowser() {
  treeModel_ = new FolderTreeModel(this);
  listModel_ = new FileListModel(this);
  tvFolders_->setModel(treeModel_);
  lwItems_->setModel(listModel_);

  QHeaderView* header = lwItems_->header();
  header->setObjectName(QStringLiteral("lwItemsHeader"));
  header->setStretchLastSection(false);
  header->setSectionsClickable(true);
  header->setSectionsMovable(false);
  header->setSortIndicatorShown(false);
  // Only the Name column stretches, and the last section does not. This keeps the rename and
  // delete columns at the icon width at the right edge, while the other columns start at fixed
  // pixel widths.
  header->setSectionResizeMode(FileListModel::NameColumn, QHeaderView::Stretch);
  header->resizeSection(FileListModel::SizeColumn, 70);
  header->resizeSection(FileListModel::TypeColumn, 80);
  header->resizeSection(FileListModel::TimeColumn, 78);
  for (int c : {int(FileListModel::RenameColumn), int(FileListModel::DeleteColumn)}) {
    header->setSectionResizeMode(c, QHeaderView::Fixed);
    header->resizeSection(c, kIconColumnWidth);
  }
  header->setMinimumSectionSize(kIconColumnWidth);
  // A double click on a divider auto-sizes nothing.
  disconnect(header, &QHeaderView::sectionHandleDoubleClicked, lwItems_, nullptr);
  // A header click hands the column to the browser's ColumnClick. The arrow stays hidden until the
  // browser calls SortHeader.
  connect(header, &QHeaderView::sectionClicked, this, &TfMain::headerClicked);

  connect(tvFolders_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current, const QModelIndex& previous) {
            // Putting back the previous index fires `currentChanged` again, and this flag swallows
            // that nested call. The flag is static inside the lambda, so every TfMain shares it.
            static bool reverting = false;
            if (reverting) return;
            // When the change is refused, for example when the user keeps an unfinished upload,
            // the old row is selected again. `treeSelectionChanged` is not reached, so the list
            // and the history stay as they were.
            if (!treeSelectionMayChange(current)) {
              reverting = true;
              tvFolders_->selectionModel()->setCurrentIndex(
                  previous, QItemSelectionModel::ClearAndSelect);
              reverting = false;
              return;
            }
            treeSelectionChanged(current);
          });
  // A double click opens an entry only in the columns before RenameColumn. Clicks in the rename
  // and delete columns are hit-tested in `fileListMouse`.
  connect(lwItems_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
    if (index.column() < FileListModel::RenameColumn) openSelectedEntry();
  });
  connect(lwItems_, &QAbstractItemView::clicked, this, [this] { fileListClicked(); });
  connect(lwItems_, &QWidget::customContextMenuRequested, this, &TfMain::showItemsPopup);
  // Keys and mouse events of the file list pass through this window's `eventFilter` first.
  lwItems_->installEventFilter(this);

  connect(action("tbBack"), &QAction::triggered, this, &TfMain::goBack);
  connect(action("tbForward"), &QAction::triggered, this, &TfMain::goForward);
  connect(action("tbUp"), &QAction::triggered, this, &TfMain::goUp);
  connect(action("tbRefresh"), &QAction::triggered, this, &TfMain::refreshCurrentFolder);
  connect(action("Refreshcurrentfo1"), &QAction::triggered, this, &TfMain::refreshCurrentFolder);
  // Both the Go button and the menu command open whatever text the link box holds now.
  // `openSelectedEntry` instead looks the link up by the file's id.
  connect(sbGo_, &QToolButton::clicked, this, [this] { openLinkOf(eFileDownloadLink_->text()); });
  connect(action("OpenDownloadPage1"), &QAction::triggered, this,
          [this] { openLinkOf(eFileDownloadLink_->text()); });
  // Sort items are numbered 1 to 4 in the order Name, Size, Type, Time, the same mapping
  // `SortMenuChecked` uses. `item` is captured by value, so each action keeps its own number.
  int item = 1;
  for (const char* n : {"Name1", "Size1", "Type1", "Time1"}) {
    connect(action(n), &QAction::triggered, this, [this, item] { sortMenu(item); });
    ++item;
  }
}

// --- BrowserView ----------------------------------------------------------------------------

bool TfMain::ListEnabled() { return lwItems_->isEnabled(); }

// The label, the link box and the Go button are always shown or hidden together.
void TfMain::LinkVisible(bool value) {
  lFileDownloadLink_->setVisible(value);
  eFileDownloadLink_->setVisible(value);
  sbGo_->setVisible(value);
}

void TfMain::ShowList(const std::vector<ListEntry>& entries) { listModel_->setEntries(entries); }

// A negative column hides the arrow and leaves the header's sort column unchanged.
void TfMain::SortHeader(int column, int imageIndex) {
  QHeaderView* header = lwItems_->header();
  header->setSortIndicatorShown(column >= 0);
  // The arrow points up for an ascending list. Qt's header draws Qt::AscendingOrder as a
  // downward arrow, so the order handed to it is the opposite one.
  if (column >= 0)
    header->setSortIndicator(column, imageIndex == kImageArrowUp ? Qt::DescendingOrder
                                                                 : Qt::AscendingOrder);
}

// Item numbers outside 1..4 are ignored. Otherwise the matching action is checked, for example
// item 3 checks "Type1".
void TfMain::SortMenuChecked(int item) {
  static const char* const names[] = {"Name1", "Size1", "Type1", "Time1"};
  if (item >= 1 && item <= 4) action(names[item - 1])->setChecked(true);
}

void TfMain::TreeRebuilt(const FolderTree& tree) { treeModel_->setTree(&tree); }

void TfMain::TreeNodeAdded(const TreeNode* node) { treeModel_->nodeAppended(node); }

// The old flag is saved and restored, so a nested selection keeps the outer state. The flag is set
// to the negation of TreeChangeGuard. Outside a guarded rebuild, the change handler therefore only
// records the row in the navigation, skips the leave question and skips `showRow`.
void TfMain::SelectNode(const TreeNode* node) {
  // During a reload's tree rebuild the browser has filled the list already; the selection
  // only shows where the user is.
  const bool reselect = !coordinator_->account().TreeChangeGuard;
  const bool old = engineSelecting_;
  engineSelecting_ = reselect;
  const QModelIndex index = treeModel_->indexOf(node);
  tvFolders_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  tvFolders_->scrollTo(index);
  engineSelecting_ = old;
}

void TfMain::ExpandNode(const TreeNode* node) { tvFolders_->expand(treeModel_->indexOf(node)); }

// The style sheet is rewritten only when the state carries a colour or the bar has never been
// coloured. The `zdColored` dynamic property marks the first colouring, so later updates without a
// colour keep the last one.
void TfMain::ShowSpaceBar(const SpaceBarState& state) {
  gSpace_->setValue(state.position);
  if (state.colorSet || !gSpace_->property("zdColored").toBool()) {
    const RGB c = state.color;
    gSpace_->setStyleSheet(
        QStringLiteral("QProgressBar { border: 1px solid #9d9b93; background: #ffffff; }"
                       "QProgressBar::chunk { background: rgb(%1,%2,%3); }")
            .arg(c.r)
            .arg(c.g)
            .arg(c.b));
    gSpace_->setProperty("zdColored", true);
  }
  lFreeSpace_->setText(QString::fromStdString(state.freeText));
}

void TfMain::ShowSizeLimit(const std::string& caption) {
  lSizeLimit_->setText(QString::fromStdString(caption));
}

// The close is queued, so it runs after the current call chain returns. It then goes through
// `closeEvent` like a user close.
void TfMain::Terminate() { QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection); }

// --- Sign-in and load -------------------------------------------------------------------------

bool TfMain::signInWithRememberedLogin() {
  // Without "remember me" or with no saved login, no controller is created and the caller gets
  // false.
  const TUserOptions& o = ctx_.UserOptions;
  if (!o.RememberMe || o.SavedLogin.empty()) return false;
  SilentLoginView view;
  LoginDeps deps{ctx_.session, ctx_.UserOptions, ctx_.paths, ctx_.log,   ctx_.clock,
                 ctx_.dialogs, ctx_.shell,       ctx_.ServiceProxy, ctx_.webRoot, {}};
  LoginController controller(deps, view);
  // The remembered "md5:" password passes through unchanged.
  controller.LoginClick(o.SavedLogin, o.SavedPassword, true);
  // A local event loop keeps the GUI responsive while the controller is polled every
  // `kLoginPollInterval` until `Timer1Timer` reports completion. The first direct check skips the
  // loop when the sign-in has already finished.
  QEventLoop loop;
  QTimer timer;
  connect(&timer, &QTimer::timeout, &loop, [&] {
    if (controller.Timer1Timer()) loop.quit();
  });
  timer.start(int(kLoginPollInterval.count()));
  if (!controller.Timer1Timer()) loop.exec();
  return ctx_.session.SignedIn;
}

// The navigation history is emptied and the loaded flag cleared before the worker starts. The busy
// count is held from here until the worker's completion runs on the GUI thread. That completion
// sets the hint and ends the busy count before `accountLoadedChanged` is emitted, so listeners see
// the final state.
void TfMain::startAccountLoad() {
  coordinator_->navigation().Reset();
  accountLoaded_ = false;
  onlyExit_ = false;
  setAccountHint(tr("Loading the account..."));
  beginBusy();
  AccountBrowser& browser = coordinator_->browser();
  coordinator_->runWorker([&browser] { browser.LoadData(); },
                          [this, &browser](const QString&) {
                            accountLoaded_ = browser.DataLoadOk();
                            setAccountHint(accountLoaded_ ? QString()
                                                          : tr("The account could not be loaded."));
                            endBusy();
                            emit accountLoadedChanged(accountLoaded_);
                          });
}

// A refresh is ignored before the account is loaded or while any operation holds the busy count,
// so two reloads never overlap.
void TfMain::refreshCurrentFolder() {
  if (!accountLoaded_ || busy_ > 0) return;
  beginBusy();
  reloading_ = true;
  AccountBrowser& browser = coordinator_->browser();
  coordinator_->runWorker([&browser] { browser.RefreshCurrentFolder(); },
                          [this](const QString&) {
                            reloading_ = false;
                            endBusy();
                          });
}

// --- Navigation -------------------------------------------------------------------------------

int32_t TfMain::selectedTreeRow() const {
  // The result is -1 when there is no model or no node at the current index.
  const TreeNode* n = treeModel_ ? treeModel_->nodeAt(tvFolders_->currentIndex()) : nullptr;
  return n ? n->row : -1;
}

bool TfMain::selectedNodeHasParent() const {
  const TreeNode* n = treeModel_ ? treeModel_->nodeAt(tvFolders_->currentIndex()) : nullptr;
  return n && n->parent;
}

// A change is allowed without asking in three cases: selections made by the browser, targets that
// are not nodes, and the row already current. Otherwise `TreeChangeNeedsQuestion` decides whether
// the unfinished-upload question is asked at all.
bool TfMain::treeSelectionMayChange(const QModelIndex& to) {
  if (engineSelecting_) return true;
  const TreeNode* target = treeModel_->nodeAt(to);
  if (!target || target->row == coordinator_->account().CurrentRow) return true;
  if (!TreeChangeNeedsQuestion(ctx_.StartingUp, coordinator_->isUploadUnfinished(),
                               coordinator_->account().TreeChangeGuard))
    return true;
  return ConfirmLeaveUnfinishedUpload(ctx_.dialogs, true, coordinator_->cancelResume);
}

void TfMain::updatePath(const TreeNode* node) {
  ePath_->setText(QString::fromStdString(PathNodeTree(node)));
}

// A user selection first shows the folder, then records it in the navigation. A browser selection
// is only recorded. In both cases the path, the link area and the command state are updated.
void TfMain::treeSelectionChanged(const QModelIndex& current) {
  const TreeNode* node = treeModel_->nodeAt(current);
  if (!node) return;
  Navigation& nav = coordinator_->navigation();
  if (engineSelecting_) {
    nav.Selected(node->row);  // the same folder again adds no entry
  } else {
    showRow(node->row, true);
    nav.Selected(node->row);
  }
  updatePath(node);
  LinkVisible(false);
  applyCommandState();
}

// The second parameter is unused, and rows outside the folder table are ignored. A folder opened
// before is refilled locally with the current sort. On the first opening the folder is marked
// loaded before the worker starts, so selecting it again refills locally instead of fetching
// twice. Meanwhile the list shows the refresh placeholder and the busy count is held.
void TfMain::showRow(int32_t row, bool) {
  AccountData& a = coordinator_->account();
  if (row < 0 || row >= a.FolderRowCount()) return;
  AccountBrowser& browser = coordinator_->browser();
  if (a.FolderRowInfo[size_t(row)].loaded) {
    browser.FillMyItems(row, a.SortColumn, a.SortAscending);
    return;
  }
  // First opening: the folder's items come from the service, on a worker.
  const int64_t folderId = a.FolderRowInfo[size_t(row)].folderId;
  coordinator_->limits().CurrentFolderId = folderId;
  a.FolderRowInfo[size_t(row)].loaded = true;
  a.KeepTree = true;
  LinkVisible(false);
  ShowList(ListInRefresh());
  beginBusy();
  reloading_ = true;
  coordinator_->runWorker([&browser, folderId] { browser.UpdateDir(folderId); },
                          [this](const QString&) {
                            reloading_ = false;
                            endBusy();
                          });
}

// A row that has no node in the tree falls back to the first root, and an empty tree does nothing.
// The change goes through the selection model, so the leave question and `showRow` still apply.
void TfMain::selectRow(int32_t row) {
  const FolderTree& tree = coordinator_->account().Tree;
  const TreeNode* node = tree.FindFirstNodeWithRow(row);
  if (!node && !tree.roots().empty()) node = tree.roots().front().get();
  if (!node) return;
  const QModelIndex index = treeModel_->indexOf(node);
  tvFolders_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  tvFolders_->scrollTo(index);
}

void TfMain::openRow(int32_t row) { selectRow(row); }

// `Back` moves the history position and returns a row. If that row exists but did not become
// selected, the user refused the change, and the position goes back. A row missing from the tree
// fell back to the first root, and then the moved position is kept.
void TfMain::goBack() {
  Navigation& nav = coordinator_->navigation();
  const int32_t oldPos = nav.HistoryPos;
  const auto row = nav.Back();
  if (!row) return;
  selectRow(*row);
  if (selectedTreeRow() != *row && coordinator_->account().Tree.FindFirstNodeWithRow(*row))
    nav.HistoryPos = oldPos;  // the change was refused: the history stays where it was
  nav.RecordHistory = true;
  applyCommandState();
}

void TfMain::goForward() {
  Navigation& nav = coordinator_->navigation();
  const int32_t oldPos = nav.HistoryPos;
  const auto row = nav.Forward();
  if (!row) return;
  selectRow(*row);
  if (selectedTreeRow() != *row && coordinator_->account().Tree.FindFirstNodeWithRow(*row))
    nav.HistoryPos = oldPos;
  nav.RecordHistory = true;
  applyCommandState();
}

// At a root, or with no current node, nothing happens. Otherwise the parent is selected through
// the selection model, so the normal change handling runs.
void TfMain::goUp() {
  const TreeNode* n = treeModel_->nodeAt(tvFolders_->currentIndex());
  if (!n || !n->parent) return;
  const QModelIndex index = treeModel_->indexOf(n->parent);
  tvFolders_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

// The rows are sorted, so `first()` is the topmost selected row whatever order the user selected
// in.
QList<int> TfMain::selectedListRows() const {
  QList<int> rows;
  for (const QModelIndex& i : lwItems_->selectionModel()->selectedRows()) rows << i.row();
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Only the topmost selected entry is opened. A `childRow` below 0 marks a file, which opens its
// download link. A folder first asks about an unfinished upload. Its `childRow` is copied before
// `selectRow`, because that call can refill the list and replace the entry `e` points to.
void TfMain::openSelectedEntry() {
  const QList<int> rows = selectedListRows();
  if (rows.isEmpty()) return;
  const ListEntry* e = listModel_->entryAt(rows.first());
  if (!e || !e->hasTag) return;
  AccountData& a = coordinator_->account();
  if (e->childRow < 0) {
    // The file's own link, found by its id (not whatever the link box last held).
    if (a.CurrentRow < 0 || a.CurrentRow >= a.FolderRowCount()) return;
    if (auto link = DownloadLinkOf(a.FolderRows[size_t(a.CurrentRow)], e->id))
      openLinkOf(QString::fromStdString(*link));
    return;
  }
  if (!ConfirmLeaveUnfinishedUpload(ctx_.dialogs, coordinator_->isUploadUnfinished(),
                                    coordinator_->cancelResume))
    return;
  const int32_t childRow = e->childRow;
  selectRow(childRow);
  LinkVisible(false);
}

// The link area is shown only when exactly one entry is selected, that entry is a file, and the
// current folder has a link for it. Every other case hides the area.
void TfMain::fileListClicked() {
  const QList<int> rows = selectedListRows();
  const ListEntry* e = rows.size() == 1 ? listModel_->entryAt(rows.first()) : nullptr;
  AccountData& a = coordinator_->account();
  if (!e || !e->hasTag || e->childRow >= 0 || a.CurrentRow < 0 ||
      a.CurrentRow >= a.FolderRowCount()) {
    LinkVisible(false);
    return;
  }
  const auto link = DownloadLinkOf(a.FolderRows[size_t(a.CurrentRow)], e->id);
  if (!link) {
    LinkVisible(false);
    return;
  }
  // The cursor is moved to 0 so the start of a long link is the visible part.
  eFileDownloadLink_->setText(QString::fromStdString(*link));
  eFileDownloadLink_->setCursorPosition(0);
  LinkVisible(true);
}

void TfMain::openLinkOf(const QString& link) {
  OpenDownloadLink(ctx_.shell, ctx_.dialogs, ctx_.log, link.toStdString());
}

// The commands are first brought to their normal state. "Open download page" is then further
// limited to a selected file whose link box is visible.
void TfMain::showItemsPopup(const QPoint& pos) {
  const QList<int> rows = selectedListRows();
  const ListEntry* e = rows.isEmpty() ? nullptr : listModel_->entryAt(rows.first());
  const bool fileSelected = e && e->hasTag && e->childRow < 0;
  applyCommandState();
  QAction* open = action("OpenDownloadPage1");
  open->setEnabled(open->isEnabled() && fileSelected && eFileDownloadLink_->isVisible());
  pmItems_->popup(lwItems_->viewport()->mapToGlobal(pos));
}

// Header clicks are ignored before the account is loaded or while busy, and any shown link is
// hidden because the list order changes.
void TfMain::headerClicked(int column) {
  if (!accountLoaded_ || busy_ > 0) return;
  coordinator_->browser().ColumnClick(column);
  LinkVisible(false);
}

// The same rule as for header clicks applies to the sort menu, with items numbered 1 to 4.
void TfMain::sortMenu(int item) {
  if (!accountLoaded_ || busy_ > 0) return;
  coordinator_->browser().SortMenuClick(item);
  LinkVisible(false);
}

// Auto-repeated keys are passed on unhandled. Return, Enter, Backspace and Delete are consumed
// even when they do nothing. Return opens an entry only when at most one row is selected.
// Backspace moves up only below a root and keeps keyboard focus on the list. Delete triggers
// "Delete1" only when it is enabled and the list is not in upload mode.
bool TfMain::fileListKeyPress(QKeyEvent* e) {
  if (e->isAutoRepeat()) return false;
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (selectedListRows().size() < 2) openSelectedEntry();
      return true;
    case Qt::Key_Backspace:
      if (selectedNodeHasParent()) {
        goUp();
        lwItems_->setFocus();
      }
      return true;
    case Qt::Key_Delete:
      if (!(listInUploadMode && listInUploadMode())) {
        QAction* del = action("Delete1");
        if (del->isEnabled()) del->trigger();
      }
      return true;
    default:
      return false;
  }
}

// Hit tests use the cell rectangle with a 2-pixel margin. A delete cell from x=100 to x=121
// accepts x 103..120, and is off in upload mode. A rename cell of the same span accepts x
// 101..118. Mouse moves only switch the cursor. Clicks emit a signal only for the left button
// outside upload mode.
void TfMain::fileListMouse(QEvent* e) {
  auto* me = static_cast<QMouseEvent*>(e);
  const QPoint pos = me->position().toPoint();
  const QModelIndex index = lwItems_->indexAt(pos);
  const ListEntry* entry = index.isValid() ? listModel_->entryAt(index.row()) : nullptr;
  const bool uploadMode = listInUploadMode && listInUploadMode();
  enum { None, Rename, Delete } hit = None;
  if (entry && entry->hasTag) {
    // The cell's rectangle comes from the view, so horizontal scrolling is accounted for.
    const QRect cell = lwItems_->visualRect(index);
    if (index.column() == FileListModel::DeleteColumn && pos.x() > cell.left() + 2 &&
        pos.x() < cell.right() && !uploadMode)
      hit = Delete;
    else if (index.column() == FileListModel::RenameColumn && pos.x() > cell.left() &&
             pos.x() < cell.right() - 2)
      hit = Rename;
  }
  if (e->type() == QEvent::MouseMove) {
    if (hit != None)
      lwItems_->viewport()->setCursor(Qt::PointingHandCursor);
    else
      lwItems_->viewport()->unsetCursor();
    return;
  }
  if (me->button() != Qt::LeftButton || uploadMode) return;
  if (hit == Delete) emit fileListDeleteClicked(index.row());
  if (hit == Rename) emit fileListRenameClicked(index.row());
}

}  // namespace zd::ui
