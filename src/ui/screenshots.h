#pragma once
// Named pictures of the program's windows for review (scripts/screenshots). A shot is a list of
// steps run on the shown main window, each after the previous one has settled (account loaded
// when the shot needs it, no busy count, no worker running); then the active modal window, or
// else the main window, is saved as a PNG and the program ends.
//
// Features add their own windows by registering a shot in their installer, e.g. a step that
// opens their dialog with exec(): the picture is taken while the dialog is open.
// GUI thread only.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace zd::ui {

class TfMain;

struct ScreenshotSpec {
  QString name;
  bool needsAccount = true;  // wait for the account to be loaded first
  std::vector<std::function<void(TfMain&)>> steps;
};

void RegisterScreenshot(ScreenshotSpec spec);
QStringList ScreenshotNames();

// Starts the named shot (the program's hidden option --screenshot NAME --screenshot-out FILE).
// Returns false for an unknown name. The application exits with 0 once the PNG is saved, with
// 1 when it could not be saved.
bool StartScreenshot(TfMain& window, const QString& name, const QString& outFile);

// For the start-up benchmark: when the program's first window (whichever it is: the login window
// or the main window) is exposed, prints "exposed_at_ns " and the wall-clock time
// (CLOCK_REALTIME, ns) on stdout and ends the application.
void QuitAtFirstShow();

}  // namespace zd::ui
