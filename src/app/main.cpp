// The desktop program: one instance per user, then the main window.
//   zoroduzo [--service URL] [PATH...]
//   zoroduzo --version
#include <QApplication>
#include <QStringList>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "build_config.h"
#include "core/instance_message.h"
#include "ui/coordinator.h"
#include "ui/main_window.h"
#include "ui/screenshots.h"
#include "ui/single_instance.h"

namespace {

struct Arguments {
  QString serviceUrl;  // empty: the build-time address
  QStringList paths;
  bool help = false;
  // Hidden options of scripts/screenshots: render a named window state to a PNG and end.
  QString screenshot, screenshotOut;
  bool benchFirstShow = false;  // bench/ui/window_start.sh: print the first showing's time, end
};

Arguments ParseArguments(const QStringList& args) {
  Arguments out;
  for (int i = 1; i < args.size(); ++i) {
    const QString& a = args.at(i);
    if (a == QLatin1String("--service") && i + 1 < args.size()) {
      out.serviceUrl = args.at(++i);
    } else if (a.startsWith(QLatin1String("--service="))) {
      out.serviceUrl = a.mid(10);
    } else if (a == QLatin1String("--screenshot") && i + 1 < args.size()) {
      out.screenshot = args.at(++i);
    } else if (a == QLatin1String("--bench-first-show")) {
      out.benchFirstShow = true;
    } else if (a == QLatin1String("--screenshot-out") && i + 1 < args.size()) {
      out.screenshotOut = args.at(++i);
    } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
      out.help = true;
    } else {
      out.paths << a;
    }
  }
  while (out.serviceUrl.endsWith(u'/')) out.serviceUrl.chop(1);
  return out;
}

// The text of double-quoted paths that a second start hands to the first.
QString QuotedPaths(const QStringList& paths) {
  QStringList quoted;
  for (const QString& p : paths) quoted << u'"' + p + u'"';
  return quoted.join(u' ');
}

}  // namespace

int main(int argc, char** argv) {
  // The version needs no display: it is printed before the application starts.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("Drennix Zoroduzo %s\n", zd::build::kProgramVersionText);
      return 0;
    }
  QApplication app(argc, argv);
  QApplication::setApplicationName("Drennix Zoroduzo");
  QApplication::setDesktopFileName("zoroduzo");
  std::setlocale(LC_COLLATE, "");

  const Arguments args = ParseArguments(QApplication::arguments());
  if (args.help) {
    std::fputs("usage: zoroduzo [--service URL] [PATH...]\n       zoroduzo --version\n", stdout);
    return 0;
  }

  // A running instance comes to the front (and takes the paths); this start ends.
  zd::ui::SingleInstance instance(QString::fromStdString(zd::InstanceSocketName()));
  if (!instance.tryBecomePrimary(QuotedPaths(args.paths))) return 0;

  zd::ui::AppContext ctx;
  ctx.serviceRoot = zd::build::kServiceUrl;
  ctx.webRoot = zd::build::kWebRoot;
  if (!args.serviceUrl.isEmpty()) {
    // Another host serves the operations and, at the same root, its web pages.
    ctx.serviceRoot = args.serviceUrl.toStdString();
    ctx.webRoot = ctx.serviceRoot;
  }

  int rc = 0;
  {
    zd::ui::TfMain window(ctx, args.paths);
    QObject::connect(&instance, &zd::ui::SingleInstance::raiseRequested, &window,
                     &zd::ui::TfMain::bringToFront);
    QObject::connect(&instance, &zd::ui::SingleInstance::pathsReceived, &window,
                     &zd::ui::TfMain::WMCopyData);
    // A shot starts before the first showing: the login window that FormShow opens modally
    // is one of the pictures, and the main window's shots wait for the account.
    if (!args.screenshot.isEmpty() &&
        !zd::ui::StartScreenshot(window, args.screenshot,
                                 args.screenshotOut.isEmpty() ? args.screenshot + ".png"
                                                              : args.screenshotOut)) {
      std::fprintf(stderr, "unknown screenshot %s; known: %s\n", qPrintable(args.screenshot),
                   qPrintable(zd::ui::ScreenshotNames().join(u' ')));
      return 2;
    }
    if (args.benchFirstShow) zd::ui::QuitAtFirstShow();
    if (!window.FormShow()) return 0;
    window.show();
    rc = QApplication::exec();
  }
  // Workers stopped by the window's shutdown end quickly; one still inside a service call is
  // given a short while, then the process ends without waiting for it.
  if (!zd::ui::Coordinator::WaitForDetachedWorkers(3000)) {
    std::fflush(nullptr);
    std::_Exit(rc);
  }
  return rc;
}
