#pragma once
// The long-lived objects of the desktop program, created once by main() and passed by
// reference to the windows. Tests create fresh ones.
#include <QString>
#include <cstdint>
#include <memory>

#include "core/event_log.h"
#include "core/options.h"
#include "core/paths.h"
#include "core/ports.h"
#include "service/service_proxy.h"
#include "service/session.h"
#include "ui/qt_ports.h"

namespace zd::ui {

struct AppContext {
  // Where the per-user data folder lives ($XDG_DATA_HOME or ~/.local/share by default).
  std::string appDataFolder = GetAppDataFolder();
  std::string serviceRoot;  // service root address, no trailing "/"
  std::string webRoot;

  AppPaths paths;
  EventLog log;
  SystemClock clock;
  QtUiThread uiThread;
  QtDialogs dialogs{uiThread};
  QtShell shell{uiThread};
  TUserOptions UserOptions;
  ServiceProxyHolder ServiceProxy;
  SessionState session;

  // Start-up state of the main window.
  bool StartingUp = true;
  bool CheckUpdatesAtStart = true;
  bool UpdateCheckByUser = false;
  bool ClearAfterUpload = true;
  bool FirstUploadProcess = true;
  bool TreeChangeGuard = true;
};

}  // namespace zd::ui
