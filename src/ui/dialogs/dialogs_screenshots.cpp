// The Options dialog (both pages), the log viewer and the About window as named pictures for
// scripts/screenshots.
#include "ui/dialogs/dialogs_feature.h"

#if __has_include("ui/screenshots.h")
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/log_viewer.h"
#include "ui/dialogs/options_dialog.h"
#include "ui/main_window.h"
#include "ui/screenshots.h"

namespace zd::ui {

void RegisterDialogScreenshots() {
  static bool registered = false;  // once per process, however many windows are made
  if (registered) return;
  registered = true;
  RegisterScreenshot({QStringLiteral("options-upload"), false, {[](TfMain& w) {
                        ShowOptionsDialog(&w, w.context(), OptionsPage::Upload);
                      }}});
  RegisterScreenshot({QStringLiteral("options-proxy"), false, {[](TfMain& w) {
                        ShowOptionsDialog(&w, w.context(), OptionsPage::Proxy);
                      }}});
  RegisterScreenshot({QStringLiteral("log-viewer"), false, {[](TfMain& w) {
                        // A few records of the kind a failed sign-in leaves, so the list has rows.
                        for (int attempt = 1; attempt <= 3; ++attempt)
                          w.context().log.AddToLog(
                              "TLoginThread.Execute>isExistsLoginPassword (" +
                              std::to_string(attempt) + "): Couldn't connect to server");
                        ShowLogViewer(&w, w.context());
                      }}});
  RegisterScreenshot({QStringLiteral("about"), false,
                      {[](TfMain& w) { ShowAboutDialog(&w, w.context()); }}});
}

}  // namespace zd::ui

#else

namespace zd::ui {
void RegisterDialogScreenshots() {}
}  // namespace zd::ui

#endif
