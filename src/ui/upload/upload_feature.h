#pragma once
// The upload feature of the main window: the upload list in `lwUploadFiles` with the commands
// around it (Select..., Clear All, Upload / Resume, Stop, "Clear list after upload"), files
// dropped on the window, paths from the command line and from a second start, the progress
// group, the tray's animation and hint, and the start-up hooks of the account browser.
namespace zd::ui {

class TfMain;
class UploadController;

// Creates the feature's controller, parented to the window. GUI thread, once per window.
void InstallUploadFeature(TfMain& window);

// The upload list's named pictures for scripts/screenshots (once per process).
void RegisterUploadScreenshots();

// The window's upload controller (null before InstallUploadFeature).
UploadController* UploadFeatureOf(TfMain& window);

}  // namespace zd::ui
