// The upload list as named pictures for scripts/screenshots: before an upload, during one (a
// throttled upload caught with its bar about half full) and after it (the list kept).
#include "ui/upload/upload_feature.h"

#if __has_include("ui/screenshots.h")
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <random>

#include "ui/main_window.h"
#include "ui/screenshots.h"
#include "ui/upload/upload_controller.h"

namespace zd::ui {
namespace {

void WriteSample(const QString& path, qint64 size) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return;
  std::mt19937 random(static_cast<unsigned>(size));
  QByteArray block(4096, '\0');
  for (qint64 left = size; left > 0; left -= block.size()) {
    for (auto& c : block) c = static_cast<char>(random());
    f.write(block.constData(), std::min<qint64>(left, block.size()));
  }
}

// A few files and a folder tree in the temporary folder, added to the list.
void AddSamples(TfMain& w) {
  const QString root = QDir::temp().filePath(QStringLiteral("zd-upload-shot"));
  QDir(root).removeRecursively();
  const QString photos = root + "/Holiday photos";
  WriteSample(photos + "/Day 1/harbour.jpg", 1300000);
  WriteSample(photos + "/Day 1/market.jpg", 180000);
  WriteSample(photos + "/Day 2/beach.png", 90000);
  WriteSample(photos + "/notes.txt", 12000);
  WriteSample(root + "/presentation.pdf", 200000);
  WriteSample(root + "/budget.xls", 50000);
  if (auto* c = UploadFeatureOf(w)) {
    // An earlier shot may have left an unfinished process: start from an empty list.
    {
      EngineGuard guard(c->engineLock());
      c->resume().CancelResume();
    }
    c->clearAll();
    c->addPaths({photos, root + "/presentation.pdf", root + "/budget.xls"});
  }
}

void KeepListAfterUpload(TfMain& w) {
  if (auto* box = w.findChild<QCheckBox*>(QStringLiteral("iCheckbox"))) box->setChecked(false);
}

// Starts a slow upload; the picture waits (a busy count) until the bar of its first file is
// about half full. The window's commands stay disabled as during any upload.
void CatchMidBar(TfMain& w) {
  UploadController* c = UploadFeatureOf(w);
  if (!c) return;
  KeepListAfterUpload(w);
  TUserOptions& o = w.context().UserOptions;
  o.LimitUploadSpeed = true;
  o.UploadSpeedLimit = 64;
  o.MaxThreads = 1;
  c->windowHooks().beginBusy = [&w] { w.ButtonEnabled(false); };
  c->windowHooks().endBusy = [&w] { w.ButtonEnabled(true); };
  w.beginBusy();
  c->upload(false);
  auto* poll = new QTimer(&w);
  auto* waited = new QElapsedTimer;
  waited->start();
  QObject::connect(poll, &QTimer::timeout, &w, [&w, c, poll, waited] {
    const int row = c->model().barRow();
    const int position =
        row < 0 ? -1 : c->model().index(row, 1).data(UploadListModel::ProgressRole).toInt();
    if (position < 45 && waited->elapsed() < 25000) return;
    poll->stop();
    delete waited;
    c->flushViewChanges();
    c->model().flushChanges();
    w.endBusy();
    w.ButtonEnabled(false);
  });
  poll->start(50);
}

// Uploads the list; the closing summary is answered as a user would.
void UploadWholeList(TfMain& w) {
  KeepListAfterUpload(w);
  auto* answer = new QTimer(&w);
  QObject::connect(answer, &QTimer::timeout, &w, [answer] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || box->windowTitle() != QLatin1String("Upload completed")) return;
    box->accept();
    answer->stop();
  });
  answer->start(50);
  if (auto* a = w.findChild<QAction*>(QStringLiteral("tbUpload"))) {
    w.context().StartingUp = true;  // no confirmation
    a->trigger();
  }
}

}  // namespace

void RegisterUploadScreenshots() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  RegisterScreenshot({QStringLiteral("upload-list-before"), true, {AddSamples}});
  RegisterScreenshot({QStringLiteral("upload-list-during"), true, {AddSamples, CatchMidBar}});
  RegisterScreenshot({QStringLiteral("upload-list-after"), true, {AddSamples, UploadWholeList}});
}

}  // namespace zd::ui

#else

namespace zd::ui {
void RegisterUploadScreenshots() {}
}  // namespace zd::ui

#endif
