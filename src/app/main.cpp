// The desktop program: one instance per user, then the main window.
#include <QApplication>

#include "build_config.h"
#include "core/instance_message.h"
#include "ui/main_window.h"
#include "ui/single_instance.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Drennix Zoroduzo");

  // A running instance comes to the front and this start ends without showing anything.
  zd::ui::SingleInstance instance(QString::fromStdString(zd::InstanceSocketName()));
  if (!instance.tryBecomePrimary()) return 0;

  zd::ui::AppContext ctx;
  ctx.serviceRoot = zd::build::kServiceUrl;
  ctx.webRoot = zd::build::kWebRoot;

  QStringList paths = QApplication::arguments().mid(1);
  zd::ui::TfMain window(ctx, paths);
  QObject::connect(&instance, &zd::ui::SingleInstance::raiseRequested, &window,
                   &zd::ui::TfMain::bringToFront);
  QObject::connect(&instance, &zd::ui::SingleInstance::pathsReceived, &window,
                   &zd::ui::TfMain::WMCopyData);
  if (!window.FormShow()) return 0;
  window.show();
  return QApplication::exec();
}
