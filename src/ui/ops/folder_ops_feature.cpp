/*
 * Wires the window's folder commands (new folder, rename, delete, copy, cut, paste and drag moves)
 * to FolderOps calls run on the coordinator's worker. Each command first checks idle(), reads what
 * it needs from the window on the GUI thread and takes a shared busy count. It then hands a worker
 * lambda and a completion lambda to runWorker, and results pass between them in a shared_ptr.
 * QPointer copies of the feature make late callbacks do nothing once it is gone. Copy and cut fill
 * clipboard_, while paste and drops turn it into a PasteRequest that runPaste executes and follows
 * up.
 */
#include "ui/ops/folder_ops_feature.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTreeView>

#include "ui/coordinator.h"
#include "ui/dialogs/create_folder_dialog.h"
#include "ui/dialogs/rename_dialog.h"
#include "ui/main_window.h"
#include "ui/models/file_list_model.h"
#include "ui/models/folder_tree_model.h"
#include "ui/ops/item_drag.h"

namespace zd::ui {
namespace {

// One count of the window's busy count, shared by the steps of one operation; the last copy
// gone (the operation's end on the GUI thread) gives it back.
std::shared_ptr<TfMain::BusyGuard> Busy(TfMain& w) {
  return std::make_shared<TfMain::BusyGuard>(w);
}

}  // namespace

// Both objects are created without being kept here; the feature is owned by the window through its
// QObject parent, and the zdFeature property marks each as an installed feature.
void InstallFolderOpsFeature(TfMain& window) {
  auto* feature = new FolderOpsFeature(window);
  feature->setProperty("zdFeature", true);
  auto* drag = new ItemDragDrop(window);
  drag->setProperty("zdFeature", true);
}

FolderOpsFeature::FolderOpsFeature(TfMain& window) : QObject(&window), w_(window) {
  setObjectName(QStringLiteral("folderOpsFeature"));
  // Looks up an action by object name. Only actions that exist are connected and reported ready,
  // so an absent menu item or tool button is skipped quietly.
  auto on = [this](const char* name, auto fn) {
    if (auto* a = w_.findChild<QAction*>(QLatin1String(name))) {
      connect(a, &QAction::triggered, this, fn);
      w_.setCommandReady(QLatin1String(name));
    }
  };
  on("tbNewFolder", [this] { newFolder(); });
  on("Newfolder1", [this] { newFolder(); });
  on("Rename1", [this] { renameSelected(); });
  on("tbDelete", [this] { deleteFrom(-1); });
  on("Delete1", [this] { deleteFrom(-1); });
  on("tbCopy", [this] { copy(); });
  on("Copy1", [this] { copy(); });
  on("tbCut", [this] { cut(); });
  on("Cut1", [this] { cut(); });
  on("tbPaste", [this] { paste(); });
  on("Paste1", [this] { paste(); });
  connect(&w_, &TfMain::fileListRenameClicked, this, &FolderOpsFeature::renameRow);
  connect(&w_, &TfMain::fileListDeleteClicked, this, &FolderOpsFeature::deleteFrom);
  connect(&w_, &TfMain::moveRequested, this, &FolderOpsFeature::move);
  connect(&w_, &TfMain::accountLoadedChanged, this, [this](bool loaded) {
    if (!loaded) clipboard_.Clear();  // another account's ids mean nothing
  });
  if (auto* popup = w_.findChild<QMenu*>(QStringLiteral("pmItems")))
    connect(popup, &QMenu::aboutToShow, this, &FolderOpsFeature::updatePasteMenu);
}

// Every command returns early unless an account is loaded and nothing holds the busy count, so
// none of them starts while another operation is in progress.
bool FolderOpsFeature::idle() const { return w_.accountLoaded() && w_.busyCount() == 0; }

QList<int> FolderOpsFeature::selectedRows() const {
  QList<int> rows;
  auto* list = w_.findChild<QTreeView*>(QStringLiteral("lwItems"));
  if (!list || !list->selectionModel()) return rows;
  for (const QModelIndex& i : list->selectionModel()->selectedRows()) rows << i.row();
  // Sorted ascending, so rows.first() is the topmost selected row, which rename and delete start
  // from.
  std::sort(rows.begin(), rows.end());
  return rows;
}

FolderOps FolderOpsFeature::ops() {
  AppContext& ctx = w_.context();
  // A fresh FolderOps is built on each call from the context's session, proxy, log and the worker
  // clock, and is captured by value into the worker lambda.
  return FolderOps({ctx.session, ctx.ServiceProxy, ctx.log, w_.coordinator().workerClock()});
}

ReloadDeps FolderOpsFeature::reloadDeps() {
  Coordinator& co = w_.coordinator();
  return {co.browser(), co.account(), co.limits(), co.workerUi(), w_};
}

void FolderOpsFeature::updatePasteMenu() {
  // The window sets the popup's commands just before it opens; Paste also needs something
  // copied or cut.
  if (auto* paste = w_.findChild<QAction*>(QStringLiteral("Paste1")))
    paste->setEnabled(idle() && w_.isCommandReady(QStringLiteral("Paste1")) &&
                      clipboard_.PasteMenuEnabled());
}

// --- Create and rename --------------------------------------------------------------------

void FolderOpsFeature::newFolder() {
  if (!idle()) return;
  Coordinator& co = w_.coordinator();
  AccountData& a = co.account();
  // Without a valid current folder row there is no folder to create in; that row also picks the
  // item list handed to the dialog.
  if (a.CurrentRow < 0 || a.CurrentRow >= a.FolderRowCount()) return;
  // The folder the new folder goes into is fixed now, whatever the user opens meanwhile.
  const int64_t parentId = co.limits().CurrentFolderId;
  QPointer<FolderOpsFeature> self(this);
  TfCreateFolder dlg(&w_, w_.context().dialogs, a.FolderRows[size_t(a.CurrentRow)],
                     [self, parentId](const std::string& name, NameDialog::Done done) {
                       if (!self) return;
                       auto busy = Busy(self->w_);
                       Coordinator& co = self->w_.coordinator();
                       auto result = std::make_shared<OpResult>();
                       // The worker posts done(status) back to the GUI thread first, so the dialog
                       // learns the outcome before the parent folder is reloaded, which happens
                       // only on success. The completion lambda keeps busy alive and shows the
                       // operation's message, if there is one.
                       co.runWorker(
                           [ops = self->ops(), deps = self->reloadDeps(), &stop = co.stopToken(),
                            &ui = co.workerUi(), parentId, name, done, result]() mutable {
                             *result = ops.CreateFolder(parentId, name, &stop);
                             const OpStatus status = result->status;
                             ui.post([done, status] { done(status); });
                             if (status == OpStatus::Done) ReloadChangedFolder(deps, parentId);
                           },
                           [self, busy, result](const QString&) {
                             if (self && result->message) {
                               const OpMessage& m = *result->message;
                               self->w_.context().dialogs.show(m.caption, m.text, m.icon,
                                                               DialogButtons::Ok);
                             }
                           });
                     });
  // When execDialog is set, it runs the dialog in place of exec().
  execDialog ? execDialog(dlg) : dlg.exec();
}

void FolderOpsFeature::renameSelected() {
  const QList<int> rows = selectedRows();
  if (!rows.isEmpty()) renameRow(rows.first());
}

void FolderOpsFeature::renameRow(int row) {
  if (!idle()) return;
  const ListEntry* e = w_.fileListModel() ? w_.fileListModel()->entryAt(row) : nullptr;
  // Untagged rows and rows past the end of the list have nothing to rename.
  if (!e || !e->hasTag) return;
  Coordinator& co = w_.coordinator();
  AccountData& a = co.account();
  if (a.CurrentRow < 0 || a.CurrentRow >= a.FolderRowCount()) return;
  const int64_t folderId = co.limits().CurrentFolderId, itemId = e->id;
  // A childRow other than -1 marks the entry as a folder.
  const bool isFolder = e->childRow != -1;
  QPointer<FolderOpsFeature> self(this);
  TfRename dlg(
      &w_, w_.context().dialogs, itemId, isFolder, e->caption, a.FolderRows[size_t(a.CurrentRow)],
      [self, folderId, itemId, isFolder](const std::string& name, NameDialog::Done done) {
        if (!self) return;
        auto busy = Busy(self->w_);
        Coordinator& co = self->w_.coordinator();
        auto result = std::make_shared<OpResult>();
        co.runWorker(
            [ops = self->ops(), deps = self->reloadDeps(), &stop = co.stopToken(),
             &ui = co.workerUi(), folderId, itemId, isFolder, name, done, result]() mutable {
              *result = ops.Rename(itemId, isFolder, name, &stop);
              const OpStatus status = result->status;
              ui.post([done, status] { done(status); });
              // The folder id was taken when the dialog opened, so the reload targets the folder
              // that held the item even if another folder is opened meanwhile.
              if (status == OpStatus::Done) ReloadChangedFolder(deps, folderId);
            },
            [self, busy, result](const QString&) {
              if (self && result->message) {
                const OpMessage& m = *result->message;
                self->w_.context().dialogs.show(m.caption, m.text, m.icon, DialogButtons::Ok);
              }
            });
      });
  execDialog ? execDialog(dlg) : dlg.exec();
}

// --- Delete --------------------------------------------------------------------------------

void FolderOpsFeature::deleteFrom(int start) {
  if (!idle()) return;
  const QList<int> rows = selectedRows();
  // A negative start, as sent by the menu and toolbar, means the first selected row; the list's
  // delete icon passes its own row instead.
  if (start < 0) {
    if (rows.isEmpty()) return;
    start = rows.first();
  }
  if (w_.context().dialogs.show(kDeleteQuestionCaption, kDeleteQuestionText, DialogIcon::Question,
                                DialogButtons::YesNo) != DialogResult::Yes)
    return;
  if (!idle()) return;  // the account changed while the question was open
  const FileListModel* model = w_.fileListModel();
  std::vector<ListEntry> entries;
  // Copies every row by walking entryAt until it returns nullptr. CollectDeleteItems then gets
  // these copies together with the sorted selection and the start row.
  for (int i = 0; model && model->entryAt(i); ++i) entries.push_back(*model->entryAt(i));
  const std::vector<DeleteItem> items =
      CollectDeleteItems(entries, std::vector<int>(rows.begin(), rows.end()), start);
  auto busy = Busy(w_);
  w_.LinkVisible(false);
  Coordinator& co = w_.coordinator();
  auto result = std::make_shared<DeleteResult>();
  QPointer<FolderOpsFeature> self(this);
  co.runWorker(
      [ops = ops(), &stop = co.stopToken(), &browser = co.browser(), items, result]() mutable {
        *result = ops.Delete(items, &stop);
        // A cancelled delete leaves the list as it is. Otherwise the current folder is refreshed
        // on the worker before the completion lambda runs.
        if (!result->cancelled) browser.RefreshCurrentFolder();
      },
      [self, busy, result](const QString&) {
        // Told after the refresh, so the list already shows what is left.
        if (self && result->message) {
          const OpMessage& m = *result->message;
          self->w_.context().dialogs.show(m.caption, m.text, m.icon, DialogButtons::Ok);
        }
      });
}

// --- Copy, cut, paste, move ------------------------------------------------------------------

ClipSelection FolderOpsFeature::currentSelection() const {
  Coordinator& co = w_.coordinator();
  // The window's focus child: the widget that has the focus while the window is active, and
  // keeps it while a menu or a message box is in front.
  QWidget* focus = w_.focusWidget();
  auto* tree = w_.findChild<QTreeView*>(QStringLiteral("tvFolders"));
  auto* list = w_.findChild<QTreeView*>(QStringLiteral("lwItems"));
  // The tree is used only when it holds the focus, and its current index, not its selection, names
  // the node.
  if (tree && focus == tree && w_.folderTreeModel()) {
    const TreeNode* node = w_.folderTreeModel()->nodeAt(tree->currentIndex());
    return SelectionFromTree(co.account(), node);
  }
  if (list && focus == list && w_.fileListModel()) {
    std::vector<ListEntry> selected;
    for (int row : selectedRows())
      if (const ListEntry* e = w_.fileListModel()->entryAt(row)) selected.push_back(*e);
    // List rows are copied with the current folder id as their source. With neither view focused,
    // the selection is empty.
    return SelectionFromList(selected, co.limits().CurrentFolderId);
  }
  return {};
}

void FolderOpsFeature::copy() {
  if (idle()) clipboard_.Copy(currentSelection());
}

void FolderOpsFeature::cut() {
  if (idle()) clipboard_.Cut(currentSelection());
}

void FolderOpsFeature::paste() {
  if (!idle() || !clipboard_.CanPaste()) return;
  runPaste(clipboard_.Request(w_.coordinator().limits().CurrentFolderId));
}

int64_t FolderOpsFeature::sourceFolderOf(int64_t itemId, bool isFolder) const {
  const AccountData& a = w_.coordinator().account();
  // Row 0 is skipped. The first row holding an item with this id and the same folder-or-file kind
  // gives the source folder, and 0 means none was found.
  for (int32_t row = 1; row < a.FolderRowCount(); ++row) {
    for (const MyAccountItem& item : a.FolderRows[size_t(row)])
      if (item.id == itemId && item.directory == isFolder)
        return a.FolderRowInfo[size_t(row)].folderId;
  }
  return 0;
}

void FolderOpsFeature::move(const QList<qint64>& fileIds, const QList<qint64>& folderIds,
                            qint64 target) {
  if (!idle() || (fileIds.isEmpty() && folderIds.isEmpty())) return;
  // When HasTopFolder holds, row 1 of FolderRowInfo is read as the top folder.
  const AccountData& a = w_.coordinator().account();
  // The top folder cannot be dragged anywhere: nothing is asked of the service.
  if (a.HasTopFolder() && folderIds.contains(a.FolderRowInfo[1].folderId)) return;
  ClipSelection s;
  s.fileIds.assign(fileIds.begin(), fileIds.end());
  s.dirIds.assign(folderIds.begin(), folderIds.end());
  // The source is taken from the first file if there is one, otherwise from the first folder; for
  // example, files {7} with folders {3} looks up file 7.
  s.sourceFolderId = fileIds.isEmpty() ? sourceFolderOf(folderIds.first(), true)
                                       : sourceFolderOf(fileIds.first(), false);
  // A drag goes through the clipboard too, so the drop becomes a paste request for target.
  clipboard_.StartDrag(std::move(s));
  if (!clipboard_.DropAllowed(target)) return;  // onto a dragged folder itself
  runPaste(clipboard_.Request(target));
}

void FolderOpsFeature::runPaste(const PasteRequest& request) {
  auto busy = Busy(w_);
  w_.LinkVisible(false);
  Coordinator& co = w_.coordinator();
  // Read on the GUI thread before the worker starts, so a later copy or cut cannot change how this
  // paste's follow-up is planned.
  const bool cutPending = clipboard_.CutPending();
  QPointer<FolderOpsFeature> self(this);
  // The completion lambda carries only busy, so the busy count is given back once the worker has
  // ended, whether cancelled or not.
  co.runWorker(
      [self, ops = ops(), deps = reloadDeps(), &stop = co.stopToken(),
       &dialogs = co.workerDialogs(), request, cutPending]() mutable {
        // Only the engine's objects are used here: they outlive the window for a worker
        // that is still running when the program ends.
        const PasteResult r = ops.Paste(request, &stop);
        // A cancelled paste leaves the clipboard and the views as they are.
        if (r.status == OpStatus::Cancelled) return;
        PasteFollowUp plan;
        // The clipboard and the current folder id belong to the GUI thread, so both are touched
        // inside runSync. The plan is therefore ready before the message and the follow-up run on
        // the worker.
        deps.ui.runSync([&] {
          if (self) self->clipboard_.PasteFinished(r.status);
          plan = PlanPasteFollowUp(request, r.status, cutPending, deps.limits.CurrentFolderId);
        });
        if (r.message)
          dialogs.show(r.message->caption, r.message->text, r.message->icon, DialogButtons::Ok);
        RunPasteFollowUp(deps, plan);
      },
      [busy](const QString&) {});
}

}  // namespace zd::ui
