#include "ui/main_window.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

#include "browser/file_types.h"
#include "service/soap_desktop_app.h"

namespace zd::ui {

static const char* kCaption = "Drennix Zoroduzo";

TfMain::TfMain(AppContext& ctx, QStringList commandLinePaths, QWidget* parent)
    : QMainWindow(parent), ctx_(ctx), commandLinePaths_(std::move(commandLinePaths)) {
  setWindowTitle(kCaption);
  resize(900, 600);
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  status_ = new QLabel(central);
  status_->setAlignment(Qt::AlignCenter);
  layout->addWidget(status_);
  setCentralWidget(central);
  ctx_.dialogs.setParent(this);
  FormCreate();
}

TfMain::~TfMain() {
  // Shut-down: the tray icon goes and the window stops taking dropped files. Running worker
  // threads are not waited for.
  if (tray_) tray_->hide();
  setAcceptDrops(false);
}

void TfMain::FormCreate() {
  // 1. Colours and the progress bar of the upload list belong to the main window's layout and
  //    the upload list view (seams until those windows exist); the file type table is built now.
  CreateExtensionList();
  // 2.-3. Browser state, history and the upload list's hidden column start empty; they live
  //    in the engine objects that the account window creates after sign-in.
  // 4. Files dropped from the desktop.
  setAcceptDrops(true);
  // 5. Flags.
  ctx_.ClearAfterUpload = true;
  ctx_.StartingUp = true;
  ctx_.FirstUploadProcess = true;
  ctx_.CheckUpdatesAtStart = true;
  ctx_.UpdateCheckByUser = false;
  // 6. Data folder and the files in it.
  ctx_.paths = MakeAppPaths(ctx_.appDataFolder);
  ctx_.log.setLogFile(ctx_.paths.LogFile);
  // 7. A log begun on an earlier day goes.
  ctx_.log.ClearLogFile(true);
  // 8.
  ctx_.LatestVersion = 211;
  // 9.-10. Options, then the one service proxy built from them.
  GetUserOptions(ctx_.UserOptions, ctx_.paths.OptionsFile, ctx_.log);
  ctx_.ServiceProxy.replace(
      CreateServiceProxy(ctx_.UserOptions, ServiceEndpointAt(ctx_.serviceRoot)));
  // 11. Column widths of the upload list: seam of the upload list view.
  // 12.
  ctx_.TreeChangeGuard = true;
  ctx_.session.AccountActive = true;
  // 13. Tray icon with the window caption as hint (where the desktop has a tray).
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    tray_ = new QSystemTrayIcon(QApplication::windowIcon(), this);
    tray_->setToolTip(windowTitle());
    tray_->show();
  }
}

bool TfMain::FormShow() {
  if (!showLoginWindow) {
    // No login window yet: the window opens signed out and the account steps wait for it.
    status_->setText(tr("Not signed in"));
    return true;
  }
  if (!showLoginWindow(*this) || !ctx_.session.SignedIn) return false;
  SetUserPaths();
  // The saved upload list, command-line paths and the loading window follow here once the
  // upload list view and the loading window exist.
  status_->setText(QString::fromStdString(ctx_.session.UserLogin()));
  return true;
}

void TfMain::SetUserPaths() { zd::SetUserPaths(ctx_.paths, ctx_.session.UserLogin()); }

void TfMain::FormActivate() {
  if (!ctx_.StartingUp) return;
  // The question about an interrupted upload process is asked here once the upload list is
  // restored at sign-in.
  ctx_.StartingUp = false;
}

bool TfMain::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) FormActivate();
  return QMainWindow::event(e);
}

void TfMain::bringToFront() {
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

void TfMain::WMCopyData(const QString& text) {
  // The upload list's path intake takes these once the upload list view exists.
  Q_UNUSED(text);
}

}  // namespace zd::ui
