/*
 * Wires the main window's dialog and help commands. Each QAction is found by object name,
 * connected to a lambda that opens its dialog or web page, and marked ready. A command missing
 * from the window is skipped and stays unmarked. A single table of help pages drives both the URL
 * lookup and the wiring.
 */
#include "ui/dialogs/dialogs_feature.h"

#include <QAction>

#include "build_config.h"
#include "core/browser_launcher.h"
#include "core/license_file.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/log_viewer.h"
#include "ui/dialogs/options_dialog.h"
#include "ui/main_window.h"

namespace zd::ui {

namespace {

struct HelpPage {
  const char* command;
  const char* path;
};
constexpr HelpPage kHelpPages[] = {
    {"OpenDrennix1", "/"},
    {"Helphints1", "/tutorial/"},
    {"ermsodUse1", "/terms.jsp"},
    {"Sendfeedback1", "/feedback.jsp"},
};

}  // namespace

// Linear search with a fallback to the root page: HelpPageUrl(root, "Helphints1") gives root +
// "/tutorial/", and any unlisted name gives root + "/".
std::string HelpPageUrl(const std::string& webRoot, const char* commandName) {
  for (const auto& p : kHelpPages)
    if (std::string(p.command) == commandName) return webRoot + p.path;
  return webRoot + "/";
}

void InstallDialogsFeature(TfMain& window) {
  RegisterDialogScreenshots();
  TfMain* w = &window;
  // The window is the connection's context object, so the slot is dropped if the window is
  // destroyed.
  auto wire = [w](const char* name, auto fn) {
    QAction* a = w->findChild<QAction*>(QLatin1String(name));
    if (!a) return;
    QObject::connect(a, &QAction::triggered, w, fn);
    w->setCommandReady(QLatin1String(name));
  };
  // A window hidden in the tray is no parent to show a dialog over.
  auto parent = [w]() -> QWidget* { return w->isVisible() ? w : nullptr; };

  wire("UploadOptions1", [w] { ShowOptionsDialog(w, w->context(), OptionsPage::Upload); });
  wire("ViewLog1", [w] { ShowLogViewer(w, w->context()); });
  wire("About2", [w, parent] { ShowAboutDialog(parent(), w->context()); });
  wire("about1", [w, parent] { ShowAboutDialog(parent(), w->context()); });
  // name points into the static table, so the captured pointer stays valid.
  for (const auto& page : kHelpPages) {
    const char* name = page.command;
    wire(name, [w, name] {
      AppContext& ctx = w->context();
      OpenInternetExplorer(ctx.shell, ctx.dialogs, ctx.log, HelpPageUrl(ctx.webRoot, name));
    });
  }
  wire("License1", [w] {
    AppContext& ctx = w->context();
    OpenLicense(ctx.shell, ctx.dialogs, ctx.log,
                LicenseCandidates(CurrentExecutablePath(), build::kSourceDir));
  });
}

}  // namespace zd::ui
