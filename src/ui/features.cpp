#include "ui/features.h"

#include "ui/main_window.h"
#include "ui/upload/upload_feature.h"

namespace zd::ui {

void InstallFeatures(TfMain& window) {
  // One line per feature, e.g. InstallUploadFeature(window);
  InstallUploadFeature(window);
}

}  // namespace zd::ui
