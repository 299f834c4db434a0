#pragma once
// The login feature of the main window: the login window shown by the window's showing, the
// update check (automatic at the first login window, and "Check for Updates Online").
// GUI thread only.
#include "ui/dialogs/login_window.h"

namespace zd::ui {

class TfMain;

// The login window's links to the Options dialog (its "Proxy" page) and the log viewer.
LoginWindowEnv ProgramLoginWindowEnv(AppContext& ctx, UpdateChecker* updates);

// The login, waiting and loading windows as named pictures (scripts/screenshots).
void RegisterLoginScreenshots();

// Plugs the feature into the main window (once, at the end of its construction).
void InstallLoginFeature(TfMain& window);

}  // namespace zd::ui
