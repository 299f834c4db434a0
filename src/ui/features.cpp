/*
 * Connects the main window's features by calling each feature's installer on the window in a fixed
 * order: upload, folder operations, dialogs, then login.
 */
#include "ui/features.h"

#include "ui/dialogs/dialogs_feature.h"
#include "ui/dialogs/login_feature.h"
#include "ui/main_window.h"
#include "ui/ops/folder_ops_feature.h"
#include "ui/upload/upload_feature.h"

namespace zd::ui {

void InstallFeatures(TfMain& window) {
  // One line per feature, e.g. InstallUploadFeature(window);
  InstallUploadFeature(window);
  InstallFolderOpsFeature(window);
  InstallDialogsFeature(window);
  InstallLoginFeature(window);
}

}  // namespace zd::ui
