/*
 * Keeps a registry of named screenshot specs and runs one of them on the main window. The main
 * window's own shots are added lazily the first time names are listed or a shot is started. A
 * ShotRunner polls every 100 ms and runs each step once the window has been settled for 400 ms.
 * After the last step it saves the active modal window, or else the main window, as a PNG and
 * exits the application. QuitAtFirstShow installs an application-wide filter that prints the time
 * of the first window exposure and quits.
 */
#include "ui/screenshots.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTimer>
#include <QWindow>
#include <QTreeView>
#include <cstdio>
#include <ctime>
#include <memory>

#include "ui/coordinator.h"
#include "ui/main_window.h"
#include "ui/models/file_list_model.h"
#include "ui/models/folder_tree_model.h"

namespace zd::ui {

namespace {

// A function-local static, so features can register shots from their installers whatever the order
// of static initialisation.
std::vector<ScreenshotSpec>& Registry() {
  static std::vector<ScreenshotSpec> shots;
  return shots;
}

// The first folder under the root with this caption (any level), else the root's first child.
const TreeNode* FindFolder(const FolderTree& tree, const std::string& caption) {
  if (tree.roots().empty()) return nullptr;
  const TreeNode* root = tree.roots().front().get();
  // Depth-first through an explicit stack; the root itself never matches the caption.
  std::vector<const TreeNode*> stack{root};
  while (!stack.empty()) {
    const TreeNode* n = stack.back();
    stack.pop_back();
    if (n != root && n->caption == caption) return n;
    for (const auto& c : n->children) stack.push_back(c.get());
  }
  // With no match it falls back to the root's first child, or to the root when it has no children.
  return root->children.empty() ? root : root->children.front().get();
}

void OpenFolder(TfMain& w, const std::string& caption) {
  if (const TreeNode* n = FindFolder(w.coordinator().account().Tree, caption)) w.openRow(n->row);
}

void ClickFirstFile(TfMain& w) {
  auto* list = w.findChild<QTreeView*>(QStringLiteral("lwItems"));
  FileListModel* model = w.fileListModel();
  for (int r = 0; r < model->rowCount(); ++r) {
    const ListEntry* e = model->entryAt(r);
    if (e && e->hasTag && e->childRow < 0) {
      const QModelIndex index = model->index(r, 0);
      list->setCurrentIndex(index);
      // The clicked signal is emitted by hand so its handlers run as they would after a real
      // click.
      emit list->clicked(index);
      return;
    }
  }
}

void RegisterMainWindowShots() {
  // Both ScreenshotNames and StartScreenshot call this; the flag keeps it to one registration.
  static bool done = false;
  if (done) return;
  done = true;
  RegisterScreenshot({QStringLiteral("main-loaded"), true, {}});
  RegisterScreenshot({QStringLiteral("main-signed-out"), false, {}});
  RegisterScreenshot(
      {QStringLiteral("folder-open"), true, {[](TfMain& w) { OpenFolder(w, "Photos"); }}});
  RegisterScreenshot({QStringLiteral("link-shown"),
                      true,
                      {[](TfMain& w) { OpenFolder(w, "Photos"); }, ClickFirstFile}});
}

class ShotRunner : public QObject {
 public:
  // Parented to the window, so it is destroyed with it; nothing else keeps a pointer to it.
  ShotRunner(TfMain& w, ScreenshotSpec spec, QString out)
      : QObject(&w), w_(w), spec_(std::move(spec)), out_(std::move(out)) {
    total_.start();
    connect(&timer_, &QTimer::timeout, this, &ShotRunner::tick);
    timer_.start(100);
  }

 private:
  bool settled() const {
    if (spec_.needsAccount && !w_.accountLoaded()) return false;
    return w_.busyCount() == 0 && w_.coordinator().runningWorkers() == 0;
  }
  void tick() {
    // After 30 s the remaining steps run without waiting, one per tick, and the picture is taken
    // anyway.
    const bool timedOut = total_.elapsed() > 30000;
    if (!settled() && !timedOut) {
      // Any unsettled poll restarts the quiet period, so a step needs 400 ms of unbroken settling,
      // about five polls in a row.
      quiet_.invalidate();
      return;
    }
    if (!quiet_.isValid()) quiet_.start();
    if (quiet_.elapsed() < 400 && !timedOut) return;  // let views repaint
    if (next_ < spec_.steps.size()) {
      auto step = spec_.steps[next_++];
      // Invalidated so the next step waits for its own quiet period after this one.
      quiet_.invalidate();
      // Queued: a step that opens a modal window may block in exec() while this timer runs.
      QTimer::singleShot(0, &w_, [this, step] { step(w_); });
      return;
    }
    timer_.stop();
    if (timedOut) std::fprintf(stderr, "screenshot %s: gave up waiting\n", qPrintable(spec_.name));
    QWidget* target = QApplication::activeModalWidget();
    if (!target) target = &w_;
    const bool saved = target->grab().save(out_, "PNG");
    std::fprintf(saved ? stdout : stderr, "%s %s\n", saved ? "saved" : "cannot save",
                 qPrintable(out_));
    std::fflush(nullptr);
    // Rejecting the modal dialog lets its exec() return, so the queued exit can end the event
    // loop.
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
    QTimer::singleShot(0, qApp, [saved] { QApplication::exit(saved ? 0 : 1); });
  }

  TfMain& w_;
  ScreenshotSpec spec_;
  QString out_;
  QTimer timer_;
  QElapsedTimer total_;
  QElapsedTimer quiet_;
  size_t next_ = 0;
};

}  // namespace

void RegisterScreenshot(ScreenshotSpec spec) {
  auto& shots = Registry();
  std::erase_if(shots, [&](const ScreenshotSpec& s) { return s.name == spec.name; });
  shots.push_back(std::move(spec));
}

QStringList ScreenshotNames() {
  RegisterMainWindowShots();
  QStringList names;
  for (const auto& s : Registry()) names << s.name;
  return names;
}

void QuitAtFirstShow() {
  class Filter : public QObject {
   public:
    using QObject::QObject;
    // On qApp the filter sees every object's events; done_ limits it to the first expose of a
    // window object, and returning false still delivers the event.
    bool eventFilter(QObject* watched, QEvent* e) override {
      if (e->type() != QEvent::Expose || done_ || !watched->isWindowType()) return false;
      done_ = true;
      timespec now{};
      clock_gettime(CLOCK_REALTIME, &now);
      // Seconds and nanoseconds are combined into one nanosecond count.
      std::printf("exposed_at_ns %lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
      std::fflush(stdout);
      QTimer::singleShot(0, qApp, [] { QApplication::exit(0); });
      return false;
    }

   private:
    bool done_ = false;
  };
  // Expose events go to native windows (QWindow), not to widgets.
  qApp->installEventFilter(new Filter(qApp));
}

bool StartScreenshot(TfMain& window, const QString& name, const QString& outFile) {
  RegisterMainWindowShots();
  for (const auto& s : Registry()) {
    if (s.name != name) continue;
    // The runner is owned by the window and drives itself from its timer.
    new ShotRunner(window, s, outFile);
    return true;
  }
  return false;
}

}  // namespace zd::ui
