#pragma once
// The folder and file operations of the main window: New Folder, Rename, Delete, Copy, Cut,
// Paste, the rename and delete columns of the file list, and moves by dragging entries onto a
// folder (TfMain::moveRequested).
//
// Every operation holds one count of the window's busy count from its start until its last
// reload has been shown, so no command is enabled in between. The service calls run on the
// coordinator's workers; the clipboard, the dialogs' results and every message change on the
// GUI thread. GUI thread only.
#include <QList>
#include <QObject>
#include <functional>
#include <memory>

#include "browser/folder_ops.h"
#include "browser/item_clipboard.h"

class QDialog;

namespace zd::ui {

class TfMain;

void InstallFolderOpsFeature(TfMain& window);

class FolderOpsFeature : public QObject {
  Q_OBJECT
 public:
  explicit FolderOpsFeature(TfMain& window);

  const ItemClipboard& clipboard() const { return clipboard_; }

  // The commands (also reachable through their actions).
  void newFolder();
  void renameSelected();
  void renameRow(int row);
  // Delete starting with list row `start` (-1: the first selected row; nothing selected: no-op).
  void deleteFrom(int start);
  void copy();
  void cut();
  void paste();
  void move(const QList<qint64>& fileIds, const QList<qint64>& folderIds, qint64 target);

  // Test hooks: the delete question's answer and the dialogs' way of being shown. Unset, the
  // question goes through the context's Dialogs and the dialogs run modally with exec().
  std::function<int(QDialog&)> execDialog;

 private:
  bool idle() const;
  QList<int> selectedRows() const;
  ClipSelection currentSelection() const;
  int64_t sourceFolderOf(int64_t itemId, bool isFolder) const;
  FolderOps ops();
  ReloadDeps reloadDeps();
  void runPaste(const PasteRequest& request);
  void updatePasteMenu();

  TfMain& w_;
  ItemClipboard clipboard_;
};

}  // namespace zd::ui
