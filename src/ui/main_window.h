#pragma once
// The main window TfMain: the account browser (folder tree `tvFolders`, file list `lwItems`,
// path box and link area), the upload area (buttons bar, `lwUploadFiles`, progress group),
// the space bar, menus, toolbars, popup menus and the tray icon.
//
// Every widget, action and menu carries its component name as Qt object name. A command whose
// logic belongs to a feature is created visible and disabled; the feature finds it with
// findChild, connects it and calls setCommandReady(name). Whether a ready command is enabled
// then follows ButtonEnabled (busy count, upload list rows, history).
//
// Its creation, first showing and first activation start the program's subsystems in a fixed
// order (FormCreate, FormShow, FormActivate). GUI thread only.
#include <QIcon>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <functional>

#include "browser/browser_view.h"
#include "ui/app_context.h"

class QAction;
class QActionGroup;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QModelIndex;
class QProgressBar;
class QSplitter;
class QSystemTrayIcon;
class QToolBar;
class QToolButton;
class QTreeView;
class QTimer;
class QCheckBox;

namespace zd::ui {

class Coordinator;
class FolderTreeModel;
class FileListModel;

class TfMain : public QMainWindow, public BrowserView {
  Q_OBJECT
 public:
  // `commandLinePaths`: the program's arguments, handed to the upload list after sign-in.
  TfMain(AppContext& ctx, QStringList commandLinePaths, QWidget* parent = nullptr);
  ~TfMain() override;

  // --- What features use --------------------------------------------------------------
  AppContext& context() { return ctx_; }
  Coordinator& coordinator() { return *coordinator_; }

  // Busy count: commands are enabled only at count 0 (one count per whole operation, so a
  // nested reload cannot enable them early). The window keeps repainting and can close.
  void beginBusy();
  void endBusy();
  int busyCount() const { return busy_; }
  class BusyGuard {
   public:
    explicit BusyGuard(TfMain& w) : w_(&w) { w.beginBusy(); }
    ~BusyGuard() {
      if (w_) w_->endBusy();
    }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

   private:
    QPointer<TfMain> w_;
  };

  // Marks a feature's command as wired; ButtonEnabled decides when it is enabled.
  void setCommandReady(const QString& objectName, bool ready = true);
  bool isCommandReady(const QString& objectName) const;

  // Upload-list facts that ButtonEnabled and the file list's rules read; set by the upload
  // feature (empty list and no upload mode until then).
  std::function<int()> uploadRowCount;
  std::function<bool()> listInUploadMode;

  // The status bar's text (help texts follow the mouse; a feature may set its own).
  void setStatusText(const QString& text);
  QString statusText() const;
  // A text over the empty file list (not signed in, loading, load failed); "" hides it.
  void setAccountHint(const QString& text);

  // The tray icon (always created; shown only where the desktop has a tray) and its frames:
  // frame 0 when idle, the upload feature cycles 1..5 once a second while uploading.
  QSystemTrayIcon* tray() const { return tray_; }
  const QList<QIcon>& trayFrames() const { return trayFrames_; }
  void setTrayFrame(int index);
  // Minimizing hides the window to the tray only when the desktop has one.
  bool hidesToTray() const;

  // The login window, shown modally by FormShow; returns whether the sign-in was accepted.
  // Unset while the program has no login window: a remembered sign-in is then used.
  std::function<bool(TfMain&)> showLoginWindow;
  // Loads the account after sign-in (limits, folders, the first folder) on a worker; the
  // loading window may replace it. Returns at once.
  void startAccountLoad();
  bool accountLoaded() const { return accountLoaded_; }

  // First (and, after a logout, later) showing: runs before the window becomes visible.
  // Returns false when the program must end (sign-in refused or cancelled).
  bool FormShow();

  // The enabling rule of the commands (see the class comment). Value false holds everything
  // disabled; true enables what the busy count, the history and the upload list allow.
  void ButtonEnabled(bool value) override;
  void OnlyExitEnabled() override;

  // Exit confirmation ("Exit program"); true when the user chose OK (the window then closes).
  bool confirmExit();
  void setClearAfterUpload(bool value);

  // Opens the folder of a tree row (as a selection in the tree would).
  void openRow(int32_t row);
  // Refresh of the current folder (free space and items) on a worker.
  void refreshCurrentFolder();

  FolderTreeModel* folderTreeModel() const { return treeModel_; }
  FileListModel* fileListModel() const { return listModel_; }

  // --- BrowserView: what the account browser shows (GUI thread) ------------------------
  bool ListEnabled() override;
  void LinkVisible(bool value) override;
  void ShowList(const std::vector<ListEntry>& entries) override;
  void SortHeader(int column, int imageIndex) override;
  void SortMenuChecked(int item) override;
  void TreeRebuilt(const FolderTree& tree) override;
  void TreeNodeAdded(const TreeNode* node) override;
  void SelectNode(const TreeNode* node) override;
  void ExpandNode(const TreeNode* node) override;
  void ShowSpaceBar(const SpaceBarState& state) override;
  void ShowSizeLimit(const std::string& caption) override;
  void Terminate() override;

 signals:
  // Files dropped from a file manager anywhere on the window, paths from the command line
  // and from a second start.
  void localPathsDropped(QStringList paths);
  // Entries dragged onto a folder inside the window.
  void moveRequested(QList<qint64> itemIds, QList<qint64> folderIds, qint64 targetFolderId);
  // A click into the rename or delete column of the file list (row of the list).
  void fileListRenameClicked(int row);
  void fileListDeleteClicked(int row);
  // The commands were enabled (true) or disabled (false) by ButtonEnabled.
  void commandsEnabledChanged(bool enabled);
  // The account was loaded (true) or emptied (false).
  void accountLoadedChanged(bool loaded);

 public slots:
  void bringToFront();
  // Text of double-quoted paths from another process of the user.
  void WMCopyData(const QString& text);

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void changeEvent(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  void FormCreate();
  void FormActivate();
  void SetUserPaths();
  void SetColors();
  void buildLayout();
  QWidget* buildTopArea();
  QWidget* buildUploadArea();
  QWidget* buildBottomRight();
  void createActions();
  void createMenus();
  void createTray();
  void wireBrowser();
  QAction* makeAction(const char* name, const QString& text, const QString& icon = {});
  QAction* action(const char* name) const;
  void applyCommandState();
  bool signInWithRememberedLogin();

  // Account browser handlers (main_window_browse.cpp).
  bool treeSelectionMayChange(const QModelIndex& to);
  void treeSelectionChanged(const QModelIndex& current);
  void showRow(int32_t row, bool record);
  void selectRow(int32_t row);
  void goBack();
  void goForward();
  void goUp();
  void openSelectedEntry();
  void fileListClicked();
  void openLinkOf(const QString& link);
  void showItemsPopup(const QPoint& pos);
  void headerClicked(int column);
  void sortMenu(int item);
  bool fileListKeyPress(QKeyEvent* e);
  void fileListMouse(QEvent* e);
  int32_t selectedTreeRow() const;
  bool selectedNodeHasParent() const;
  QList<int> selectedListRows() const;
  void updatePath(const TreeNode* node);

  AppContext& ctx_;
  QStringList commandLinePaths_;
  Coordinator* coordinator_ = nullptr;
  FolderTreeModel* treeModel_ = nullptr;
  FileListModel* listModel_ = nullptr;
  int busy_ = 0;
  bool commandsEnabled_ = false;
  bool onlyExit_ = false;
  bool accountLoaded_ = false;
  bool engineSelecting_ = false;  // a selection made by the account browser, not the user
  bool reloading_ = false;        // a reload of a folder runs on a worker
  QString baseTitle_;

  // Widgets the window itself uses often (all findable by object name too).
  QTreeView* tvFolders_ = nullptr;
  QTreeView* lwItems_ = nullptr;
  QTreeView* lwUploadFiles_ = nullptr;
  QLineEdit* ePath_ = nullptr;
  QLabel* lFileDownloadLink_ = nullptr;
  QLineEdit* eFileDownloadLink_ = nullptr;
  QToolButton* sbGo_ = nullptr;
  QProgressBar* gSpace_ = nullptr;
  QLabel* lFreeSpace_ = nullptr;
  QLabel* lSizeLimit_ = nullptr;
  QLabel* lTotalSize_ = nullptr;
  QFrame* gbSize_ = nullptr;
  QFrame* gbUploadProgress_ = nullptr;
  QFrame* gbBkGround_ = nullptr;
  QCheckBox* iCheckbox_ = nullptr;
  QToolBar* toolBar1_ = nullptr;
  QLabel* status_ = nullptr;
  QMenu* pmItems_ = nullptr;
  QMenu* pmSelect_ = nullptr;
  QMenu* pmTray_ = nullptr;
  QActionGroup* arrangeGroup_ = nullptr;
  QSystemTrayIcon* tray_ = nullptr;
  QList<QIcon> trayFrames_;
};

}  // namespace zd::ui
