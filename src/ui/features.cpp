#include "ui/features.h"

#include "ui/main_window.h"
#include "ui/ops/folder_ops_feature.h"

namespace zd::ui {

void InstallFeatures(TfMain& window) {
  // One line per feature, e.g. InstallUploadFeature(window);
  (void)window;
  InstallFolderOpsFeature(window);
}

}  // namespace zd::ui
