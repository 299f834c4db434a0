#pragma once
// The collaborators of an UploadController for Qt tests: a data folder in a temporary
// directory, recorded dialogs, a clock the test chooses and, when given, a reference service
// with the demo account signed in.
#include <QAbstractItemView>
#include <QCoreApplication>
#include <QTreeView>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "browser/account_state.h"
#include "core/event_log.h"
#include "core/options.h"
#include "core/paths.h"
#include "service/md5.h"
#include "service/service_proxy.h"
#include "service/session.h"
#include "service/soap_desktop_app.h"
#include "support/fakes.h"
#include "support/refservice_fixture.h"
#include "ui/qt_ports.h"
#include "ui/upload/upload_controller.h"

namespace zd::test {

inline const std::string kUiDemoLogin = "demo@example.com";

struct UploadUiRig {
  // `ui` runs the engine's hand-overs: InlineUiThread for tests without a process, the Qt one
  // (a queued call into this thread) for real processes.
  UploadUiRig(const std::string& dataDir, Clock& clk, UiThread& uiThread,
              TUserOptions opts = DefaultUserOptions())
      : clock(clk), ui(uiThread), log(dataDir + "/errors.log", &clk), options(std::move(opts)) {
    paths = DataFolderPaths(dataDir);
    std::filesystem::create_directories(paths.IncompletedFolder);
    session.UploadAllowed = true;
    limits.FreeSpace = int64_t{1} << 40;
    limits.MaxFileSize = int64_t{2} << 30;
    controller = std::make_unique<ui::UploadController>(ui::UploadServices{
        log, dialogs, ui, clock, limits, session, proxy, paths, options});
    view.resize(640, 300);
    controller->attach(&view, &view);
  }

  // Signs the demo account in at `rs` and targets its top folder.
  void signIn(RefService& rs) {
    session.setCredentials(kUiDemoLogin, passwordToMD5("demo"));
    proxy.replace(CreateServiceProxy(options, ServiceEndpointAt(rs.url())));
    limits.CurrentFolderId =
        proxy.get()->getAllFolders(kUiDemoLogin, session.UserPassword()).at(0).id;
  }

  ui::UploadListModel& model() { return controller->model(); }
  UploadState& state() { return controller->state(); }

  Clock& clock;
  UiThread& ui;
  EventLog log;
  TUserOptions options;
  AppPaths paths;
  RecordingDialogs dialogs;
  AccountLimits limits;
  SessionState session;
  ServiceProxyHolder proxy;
  QTreeView view;
  std::unique_ptr<ui::UploadController> controller;
};

// Handles this thread's events until `done` holds; the engine's threads hand their steps here.
// A safety cap keeps a broken test from hanging; no result depends on how long this takes.
inline bool PumpUntil(const std::function<bool()>& done, int maxRounds = 300000) {
  for (int i = 0; i < maxRounds && !done(); ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

}  // namespace zd::test
