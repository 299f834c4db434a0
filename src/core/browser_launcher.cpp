/*
 * Opens a link through the shell port, turning both a false return and a thrown exception into one
 * error dialog; only the exception is logged.
 */
#include "core/browser_launcher.h"

namespace zd {

bool OpenInternetExplorer(Shell& shell, Dialogs& dialogs, EventLog& log, const std::string& Url) {
  bool opened = false;
  try {
    opened = shell.open(Url);
  } catch (const std::exception& e) {
    log.AddToLog(std::string("OpenInternetExplorer: ") + e.what());
  }
  if (!opened)
    dialogs.show("System error", "Error while opening browser", DialogIcon::Error,
                 DialogButtons::Ok);
  return opened;
}

}  // namespace zd
