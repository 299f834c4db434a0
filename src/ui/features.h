#pragma once
// The features of the main window plug in here: InstallFeatures runs once at the end of
// TfMain's construction and calls one installer per feature, each declared in the feature's
// own header (the upload list, folder operations, dialogs, login). An installer finds its
// commands by object name, connects them and marks them ready (TfMain::setCommandReady);
// objects it creates are parented to the window and carry the property "zdFeature" = true,
// so that the window deletes them before its coordinator.
namespace zd::ui {

class TfMain;

void InstallFeatures(TfMain& window);

}  // namespace zd::ui
