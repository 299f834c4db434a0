/*
 * Builds the upload controller for a main window and ties it into that window.
 * InstallUploadFeature creates the controller from the coordinator's worker-side dialogs, thread
 * and clock and from the window's context, names it so UploadFeatureOf can find it, and attaches
 * it to `lwUploadFiles`. It then wires three groups of callbacks. The window hooks let the engine
 * read and change the window: caption, busy state, tray frame and hint, notifications and folder
 * reloads. The coordinator hooks give the account browser's start-up steps the saved list and
 * resume record, and the command wiring connects named actions, the checkbox and dropped paths.
 */
#include "ui/upload/upload_feature.h"

#include <QAction>
#include <QCheckBox>
#include <QSystemTrayIcon>
#include <QTreeView>

#include "ui/coordinator.h"
#include "ui/icons/icons.h"
#include "ui/main_window.h"
#include "ui/upload/upload_controller.h"

namespace zd::ui {
namespace {

constexpr const char* kControllerName = "uploadController";

// Looks the action up by object name; the result is null when the window has no action of that
// name.
QAction* Action(TfMain& w, const char* name) {
  return w.findChild<QAction*>(QString::fromLatin1(name));
}

// An action that is not found is skipped without a connection or a setCommandReady call. The
// controller is the connection's context, so Qt drops the connection when the controller is
// destroyed.
void Connect(TfMain& w, const char* name, UploadController* c, std::function<void()> fn) {
  if (QAction* a = Action(w, name)) {
    QObject::connect(a, &QAction::triggered, c, std::move(fn));
    w.setCommandReady(QString::fromLatin1(name));
  }
}

void WireWindowHooks(TfMain& w, UploadController* c) {
  Coordinator& co = w.coordinator();
  auto& h = c->windowHooks();
  // A QPointer becomes null once the window is destroyed; each hook below tests it before touching
  // the window.
  QPointer<TfMain> win(&w);
  h.caption = [win] { return win ? win->windowTitle() : QString(); };
  h.beginBusy = [win] {
    if (win) win->beginBusy();
  };
  h.endBusy = [win] {
    if (win) win->endBusy();
  };
  h.hideDownloadLink = [win] {
    if (win) win->LinkVisible(false);
  };
  h.redrawSpaceBar = [&co] {
    co.browser().FillSpaceBar(co.limits().SpaceLimit, co.limits().FreeSpace);
  };
  // The space used changed: the free space is fetched again on the driver's thread, which
  // waits for it, and shown through the gated port.
  h.spaceUsedChanged = [&co] { co.browser().GetFreeSpace(); };
  // Files were added to a folder: it is reloaded by a worker of the window. Any thread, never
  // waiting.
  h.folderContentChanged = [win, &co, c](int64_t folderId) {
    // A queued call on the controller lets any thread return at once. The lambda runs on the
    // controller's thread, and only while the controller still exists.
    QMetaObject::invokeMethod(
        c,
        [win, &co, folderId] {
          // Nothing is started once the window is gone or the coordinator is shut down. Otherwise
          // beginBusy here pairs with the endBusy in the worker's completion callback.
          if (!win || co.isShutDown()) return;
          win->beginBusy();
          AccountBrowser& browser = co.browser();
          co.runWorker([&browser, folderId] { browser.UpdateDir(folderId); },
                       [win](const QString&) {
                         if (win) win->endBusy();
                       });
        },
        Qt::QueuedConnection);
  };
  h.setTrayFrame = [win](int frame) {
    if (win) win->setTrayFrame(frame);
  };
  h.setTrayHint = [win](const QString& hint) {
    if (win && win->tray()) win->tray()->setToolTip(hint);
  };
  // The window counts as hidden when it is not visible or when it is minimized.
  h.windowHidden = [win] { return win && (!win->isVisible() || win->isMinimized()); };
  // A balloon message is shown only while the tray icon exists and is visible.
  h.notify = [win](const QString& title, const QString& text) {
    if (win && win->tray() && win->tray()->isVisible())
      win->tray()->showMessage(title, text, QSystemTrayIcon::Information);
  };
}

void WireCoordinatorHooks(TfMain& w, UploadController* c) {
  Coordinator& co = w.coordinator();
  // The saved list is restored first, at most once, so the folder read next is the restored
  // process's folder.
  co.savedUploadFolder = [c] {
    c->restoreSavedListOnce();
    return c->savedUploadFolder();
  };
  co.checkForResume = [c] { c->checkForResume(); };
  // Calls into the engine's objects hold the engine lock, because workers run their engine steps
  // under it.
  co.afterLoad = [c] {  // the total's colour against the free space
    EngineGuard guard(c->engineLock());
    c->list().FillUploadList();
  };
  co.uploadUnfinished = [c] { return c->state().UploadUnfinished.load(); };
  co.cancelResume = [c] {
    EngineGuard guard(c->engineLock());
    c->resume().CancelResume();
  };
  w.uploadRowCount = [c] { return c->rowCount(); };
  w.listInUploadMode = [c] { return c->uploadMode(); };
}

void WireCommands(TfMain& w, UploadController* c) {
  QPointer<TfMain> win(&w);
  Connect(w, "SelectFiles2", c, [c, win] { c->selectFiles(win); });
  Connect(w, "SelectFolder1", c, [c, win] { c->selectFolder(win); });
  Connect(w, "tbClearAll", c, [c] { c->clearAll(); });
  // During start-up (StartingUp) the upload runs without confirmation; otherwise it asks first.
  // The toolbar button and the menu item share this handler.
  auto upload = [c, win] {
    if (win) c->upload(!win->context().StartingUp);
  };
  Connect(w, "tbUpload", c, upload);
  Connect(w, "Upload1", c, upload);
  // Stop does anything only while a process runs; stop() asks for its own confirmation.
  Connect(w, "sbStop", c, [c] {
    if (c->state().UploadRunning) c->stop();
  });
  if (auto* box = w.findChild<QCheckBox*>(QStringLiteral("iCheckbox"))) {
    QObject::connect(box, &QCheckBox::toggled, c, [c](bool on) { c->setClearAfterUpload(on); });
    // The state takes the checkbox's current value at wiring time and then follows its toggles.
    c->state().ClearAfterUpload = box->isChecked();
  }
  c->listAdapter().clearAfterUploadChanged = [win](bool on) {
    if (win) win->setClearAfterUpload(on);
  };
  // Enabling follows the window's rule, which reads the row count.
  c->listAdapter().listCommandsChanged = [win](bool, bool) {
    // Both flags are ignored: ButtonEnabled recomputes the enabling itself, reading the row count
    // through uploadRowCount.
    if (win) win->ButtonEnabled(true);
  };
  QObject::connect(&w, &TfMain::localPathsDropped, c, [c](const QStringList& paths) {
    // The saved list is restored before the dropped paths join it, because the restore must come
    // before anything else is added.
    c->restoreSavedListOnce();
    c->addPaths(paths);
  });
}

}  // namespace

void InstallUploadFeature(TfMain& w) {
  AppContext& ctx = w.context();
  Coordinator& co = w.coordinator();
  // The controller is parented to the window, so Qt deletes it together with the window.
  auto* c = new UploadController(
      UploadServices{ctx.log, co.workerDialogs(), co.workerUi(), co.workerClock(), co.limits(),
                     ctx.session, ctx.ServiceProxy, ctx.paths, ctx.UserOptions},
      &w);
  c->setObjectName(QString::fromLatin1(kControllerName));
  c->setProperty("zdFeature", true);
  // File types from the window's shared pictures; the state images are the list's own drawings
  // (the remove mark is a red cross, as users know it).
  c->model().setIconProvider([](int index) {
    // Indices 46 to 49 are the four state images (queued, being sent, done, not done). They are
    // always drawn by DefaultUploadIcon; every other index comes from the window's shared image
    // list.
    return index >= 46 && index <= 49 ? DefaultUploadIcon(index) : ImageListIcon(index);
  });
  // findChild returns null when no QTreeView carries that name.
  c->attach(w.findChild<QTreeView*>(QStringLiteral("lwUploadFiles")), &w);
  WireWindowHooks(w, c);
  WireCoordinatorHooks(w, c);
  WireCommands(w, c);
  RegisterUploadScreenshots();
}

// Null until InstallUploadFeature has named a controller under this window.
UploadController* UploadFeatureOf(TfMain& w) {
  return w.findChild<UploadController*>(QString::fromLatin1(kControllerName));
}

}  // namespace zd::ui
