// Times the desktop program's start-up with the same objects as `zoroduzo`: from the process
// start to the login window shown, and from the login window (which signs in by itself with
// the remembered credentials) to the main window showing the loaded account, the loading
// window gone. Prints "login_window_ms=N", "signin_to_main_ms=N", "folders=N".
//   login_startup_probe --t0=NANOSECONDS-SINCE-EPOCH --service=URL
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <string>

#include "ui/coordinator.h"
#include "ui/main_window.h"

namespace {

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

class Watcher : public QObject {
 public:
  int64_t loginShown = 0, loadingHidden = 0;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show && o->objectName() == "TfLogin" && !loginShown)
      loginShown = NowNs();
    if (e->type() == QEvent::Hide && o->objectName() == "TfLoading" && !loadingHidden) {
      loadingHidden = NowNs();
      QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  int64_t t0 = NowNs();
  std::string service;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--t0=", 0) == 0) t0 = std::stoll(a.substr(5));
    if (a.rfind("--service=", 0) == 0) service = a.substr(10);
  }
  QApplication app(argc, argv);
  Watcher watcher;
  app.installEventFilter(&watcher);
  zd::ui::AppContext ctx;
  ctx.serviceRoot = service;
  ctx.webRoot = service;
  zd::ui::TfMain window(ctx, {});
  if (!window.FormShow()) {
    std::fprintf(stderr, "sign-in failed\n");
    return 1;
  }
  window.show();
  QTimer::singleShot(600000, &app, &QCoreApplication::quit);
  app.exec();
  if (!watcher.loginShown || !watcher.loadingHidden) {
    std::fprintf(stderr, "the windows did not show as expected\n");
    return 1;
  }
  std::printf("login_window_ms=%lld\n", (long long)((watcher.loginShown - t0) / 1000000));
  std::printf("signin_to_main_ms=%lld\n",
              (long long)((watcher.loadingHidden - watcher.loginShown) / 1000000));
  std::printf("folders=%d\n", int(window.coordinator().account().FolderRowCount()) - 1);
  return 0;
}
