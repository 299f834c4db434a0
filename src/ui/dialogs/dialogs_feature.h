#pragma once
// The dialogs feature of the main window: the Options dialog ("Upload Options..."), the log
// viewer ("View Log"), the About window (Help menu and tray menu), the Help menu's web pages
// and the licence text. GUI thread only.
#include <string>

namespace zd::ui {

class TfMain;

// Connects the commands by their object names and marks them ready.
void InstallDialogsFeature(TfMain& window);

// The Options dialog's two pages, the log viewer and the About window as named pictures
// (scripts/screenshots).
void RegisterDialogScreenshots();

// The web pages of the Help menu, on the service's web host (`webRoot` without a trailing "/").
std::string HelpPageUrl(const std::string& webRoot, const char* commandName);

}  // namespace zd::ui
