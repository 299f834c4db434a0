// Figures of the upload list in the desktop program, on the offscreen platform:
//
//   bench_upload_window add TREE [RUNS]
//     Adding the folder TREE through the window (the upload controller with its model shown in
//     a list view, until the first rows are painted) against the engine alone (the same add
//     with a view port that draws nothing), in the same run; the median of RUNS (default 3).
//
//   bench_upload_window upload SERVICE_URL PATH...
//     Signs in with the remembered login of $XDG_DATA_HOME, opens the main window, adds PATHs,
//     clicks Upload and waits for the end of the process. Prints the upload's duration and the
//     user-interface thread's CPU time, also as a share of that duration.
#include <time.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "browser/account_state.h"
#include "core/event_log.h"
#include "core/options.h"
#include "core/paths.h"
#include "service/service_proxy.h"
#include "service/session.h"
#include "ui/coordinator.h"
#include "ui/main_window.h"
#include "ui/models/file_list_model.h"
#include "ui/upload/upload_controller.h"
#include "ui/upload/upload_feature.h"
#include "upload/upload_list.h"

namespace {

using namespace zd;

class Quiet final : public Dialogs {
 public:
  DialogResult show(const std::string&, const std::string&, DialogIcon, DialogButtons) override {
    return DialogResult::Ok;
  }
  void closeByCaption(const std::string&) override {}
};

class Inline final : public UiThread {
 public:
  void runSync(std::function<void()> fn) override { fn(); }
  void post(std::function<void()> fn) override { fn(); }
  bool isUiThread() const override { return true; }
};

struct Services {
  EventLog log;
  Quiet dialogs;
  Inline ui;
  SystemClock clock;
  AccountLimits limits;
  SessionState session;
  ServiceProxyHolder proxy;
  AppPaths paths;
  TUserOptions options = DefaultUserOptions();
  ui::UploadServices forController() {
    return {log, dialogs, ui, clock, limits, session, proxy, paths, options};
  }
};

double Ms(QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

double EngineAlone(const std::string& tree) {
  Services s;
  UploadState state;
  NullUploadListView view;
  UploadContext ctx{state,       view,      s.log,     s.dialogs, s.ui,
                    s.clock,     s.limits,  s.session, s.proxy,   s.paths};
  UploadList list(ctx, nullptr);
  QElapsedTimer t;
  t.start();
  list.AddPathsToUpload({tree});
  return Ms(t);
}

double ThroughTheWindow(const std::string& tree, int* rows) {
  Services s;
  QTreeView view;
  view.resize(900, 500);
  ui::UploadController c(s.forController());
  c.attach(&view, &view);
  view.show();
  QCoreApplication::processEvents();
  QElapsedTimer t;
  t.start();
  c.addPaths({QString::fromStdString(tree)});
  view.viewport()->repaint();  // the first rows on screen
  QCoreApplication::processEvents();
  const double ms = Ms(t);
  *rows = c.rowCount();
  return ms;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

int Add(const std::string& tree, int runs) {
  std::vector<double> engine, window;
  int rows = 0;
  EngineAlone(tree);  // warm the kernel's caches for both
  for (int i = 0; i < runs; ++i) {
    engine.push_back(EngineAlone(tree));
    window.push_back(ThroughTheWindow(tree, &rows));
  }
  const double e = Median(engine), w = Median(window);
  std::printf("adding %d entries: engine alone %.0f ms, through the window %.0f ms "
              "(rows shown %.0f ms after the engine's time; goal within 1000 ms)\n",
              rows, e, w, w - e);
  return 0;
}

double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

int Upload(const std::string& service, const QStringList& paths) {
  ui::AppContext ctx;
  ctx.serviceRoot = service;
  ctx.webRoot = service;
  ui::TfMain window(ctx, {});
  if (!window.FormShow() || !ctx.session.SignedIn) {
    std::fprintf(stderr, "not signed in: remember a sign-in with zoroduzo-cli login first\n");
    return 1;
  }
  window.show();
  while (!window.accountLoaded() || window.busyCount() > 0) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ui::UploadController& c = *ui::UploadFeatureOf(window);
  window.findChild<QAction*>(QStringLiteral("tbClearAll"))->trigger();
  c.addPaths(paths);
  // The summary box is answered at once, as a user would.
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->accept();
  });
  answer.start(20);

  const double cpu0 = ThreadCpuMs();
  QElapsedTimer t;
  t.start();
  window.findChild<QAction*>(QStringLiteral("tbUpload"))->trigger();
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!c.state().UploadRunning && !c.state().ListInUploadMode) loop.quit();
  });
  poll.start(50);
  loop.exec();
  const double wall = Ms(t), cpu = ThreadCpuMs() - cpu0;
  const UploadOutcome o = c.engine().LastOutcome();
  std::printf("window upload: %.2f s, %d file(s) uploaded, %d failed; user-interface thread "
              "busy (CPU) %.0f ms, %.1f%% of the upload\n",
              wall / 1e3, o.UploadedCount, o.FailedCount, cpu, 100 * cpu / wall);
  return o.FailedCount == 0 && o.UploadedCount > 0 ? 0 : 1;
}

// Pictures of the upload list before, during (a throttled upload caught with its bar about
// half full) and after an upload, saved as PREFIX-before.png, PREFIX-during.png and
// PREFIX-after.png. For a look at the list outside scripts/screenshots.
int Shots(const std::string& service, const QString& prefix, const QStringList& paths) {
  ui::AppContext ctx;
  ctx.serviceRoot = service;
  ctx.webRoot = service;
  ui::TfMain window(ctx, {});
  if (!window.FormShow() || !ctx.session.SignedIn) return 1;
  window.resize(1240, 820);
  window.show();
  auto settle = [&](const std::function<bool()>& done) {
    while (!done()) {
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  settle([&] { return window.accountLoaded() && window.busyCount() == 0; });
  ui::UploadController& c = *ui::UploadFeatureOf(window);
  c.addPaths(paths);
  settle([] { return true; });
  window.grab().save(prefix + "-before.png");
  ctx.UserOptions.LimitUploadSpeed = true;
  ctx.UserOptions.UploadSpeedLimit = 64;
  ctx.UserOptions.MaxThreads = 1;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->accept();
  });
  c.setClearAfterUpload(false);  // the list stays, with its done marks
  c.upload(false);
  settle([&] {
    const int row = c.model().barRow();
    return row >= 0 &&
           c.model().index(row, 1).data(ui::UploadListModel::ProgressRole).toInt() >= 45;
  });
  c.flushViewChanges();
  c.model().flushChanges();
  settle([] { return true; });
  window.grab().save(prefix + "-during.png");
  ctx.UserOptions.LimitUploadSpeed = false;
  answer.start(20);
  settle([&] {
    return !c.state().UploadRunning && !c.state().ListInUploadMode && window.busyCount() == 0 &&
           window.coordinator().runningWorkers() == 0;
  });
  // The folder's listing is reloaded after the process: its new entries appear.
  QElapsedTimer reload;
  reload.start();
  settle([&] {
    return (window.fileListModel()->rowCount() > 0 && window.busyCount() == 0) ||
           reload.elapsed() > 20000;
  });
  answer.stop();
  window.grab().save(prefix + "-after.png");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments();
  if (args.size() >= 3 && args[1] == "add")
    return Add(args[2].toStdString(), args.size() > 3 ? args[3].toInt() : 3);
  if (args.size() >= 4 && args[1] == "upload") return Upload(args[2].toStdString(), args.mid(3));
  if (args.size() >= 5 && args[1] == "shots")
    return Shots(args[2].toStdString(), args[3], args.mid(4));
  std::fprintf(stderr, "usage: bench_upload_window add TREE [RUNS] | upload SERVICE_URL PATH...\n");
  return 2;
}
