#pragma once
// Every web link of the program goes through OpenInternetExplorer.
#include <string>

#include "core/event_log.h"
#include "core/ports.h"

namespace zd {

// Asks the shell to open `Url`. When it cannot, shows "Error while opening browser"
// ("System error", error icon); a failure thrown by the shell is also logged
// as "OpenInternetExplorer: " + message. Returns whether the address was opened.
bool OpenInternetExplorer(Shell& shell, Dialogs& dialogs, EventLog& log, const std::string& Url);

}  // namespace zd
