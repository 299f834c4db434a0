#include "ui/features.h"

#include "ui/dialogs/login_feature.h"
#include "ui/main_window.h"

namespace zd::ui {

void InstallFeatures(TfMain& window) {
  // One line per feature, e.g. InstallUploadFeature(window);
  InstallLoginFeature(window);
}

}  // namespace zd::ui
