// Figures of the main window with large accounts, measured on the real window and models:
//   - a tree of N folders (ten per level) built and shown,
//   - a folder of N files filled into the list and shown, then sorted by size,
//   - scrolling the file list one page per frame.
// Each figure is the median of several runs, in milliseconds.
//   bench_main_window [N]        (QT_QPA_PLATFORM=offscreen or a display)
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "ui/coordinator.h"
#include "ui/main_window.h"
#include "ui/models/folder_tree_model.h"

namespace {

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

zd::AccountItem Item(int64_t id, int64_t parent, bool dir, std::string name, int64_t size) {
  zd::AccountItem a;
  a.id = id;
  a.parentId = parent;
  a.directory = dir;
  a.name = std::move(name);
  a.size = size;
  a.date = "2026-05-17T10:11:12";
  a.downloadLink = "http://127.0.0.1/download?id=" + std::to_string(id);
  return a;
}

void Settle() { QApplication::processEvents(); }

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int runs = 5;
  QTemporaryDir dir;
  zd::ui::AppContext ctx;
  ctx.appDataFolder = dir.path().toStdString();
  ctx.serviceRoot = "http://127.0.0.1:9";
  zd::ui::TfMain w(ctx, {});
  w.show();
  for (int i = 0; i < 20; ++i) Settle();
  auto* tree = w.findChild<QTreeView*>("tvFolders");
  auto* list = w.findChild<QTreeView*>("lwItems");
  zd::AccountData& account = w.coordinator().account();
  zd::AccountBrowser& browser = w.coordinator().browser();

  // Folders: the top folder, then n folders ten per level.
  zd::ArrayOf_tns1_AccountItem folders{Item(1, -1, true, "My Drennix", 0)};
  for (int i = 0; i < n; ++i) {
    const int64_t parent = i < 10 ? 1 : 2 + (i - 10) / 10;
    folders.push_back(Item(2 + i, parent, true, "Folder " + std::to_string(i + 1), 0));
  }
  std::vector<double> engineTree, shownTree;
  for (int r = 0; r < runs; ++r) {
    QElapsedTimer t;
    t.start();
    account.LoadAllFolders(folders);
    account.RebuildTree();
    const double engine = t.nsecsElapsed() / 1e6;
    w.TreeRebuilt(account.Tree);
    w.ExpandNode(account.Tree.roots().front().get());
    tree->viewport()->repaint();
    Settle();
    shownTree.push_back(t.nsecsElapsed() / 1e6);
    engineTree.push_back(engine);
  }

  // Files: one folder of n files in the top folder's row.
  static const char* const kExt[] = {".jpg", ".txt", ".avi", ".zip", ".pdf", ".mp3", ""};
  std::mt19937_64 rng(7);
  zd::MyArrayOf_tns1_AccountItem files;
  files.reserve(size_t(n));
  for (int i = 0; i < n; ++i) {
    zd::ArrayOf_tns1_AccountItem one{Item(1000000 + i, 1, false,
                                          "file " + std::to_string(rng() % 1000000) + kExt[i % 7],
                                          int64_t(rng() % 5000000000ULL))};
    files.push_back(zd::ConvertToMyItem(one).front());
    files.back().childRow = -1;
  }
  const int32_t row = 1;
  std::vector<double> shownList, sortedList, frame;
  for (int r = 0; r < runs; ++r) {
    account.FolderRows[row] = files;  // types not yet resolved, as after a load
    account.FolderRowInfo[row].loaded = true;
    account.SortColumn = 1;
    account.SortAscending = true;
    QElapsedTimer t;
    t.start();
    browser.FillMyItems(row, 1, true);
    list->viewport()->repaint();
    Settle();
    shownList.push_back(t.nsecsElapsed() / 1e6);

    t.restart();
    browser.ColumnClick(1);  // "Size"
    list->viewport()->repaint();
    Settle();
    sortedList.push_back(t.nsecsElapsed() / 1e6);

    QScrollBar* bar = list->verticalScrollBar();
    const int steps = 200;
    t.restart();
    for (int s = 0; s < steps; ++s) {
      bar->setValue((s * 97 * bar->pageStep()) % std::max(1, bar->maximum()));
      list->viewport()->repaint();
    }
    frame.push_back(t.nsecsElapsed() / 1e6 / steps);
  }
  std::printf("rows: %d folders, %d files (median of %d runs)\n", n, n, runs);
  std::printf("tree of %d folders: engine build %.1f ms, built and shown %.1f ms\n", n,
              Median(engineTree), Median(shownTree));
  std::printf("folder of %d files shown: %.1f ms\n", n, Median(shownList));
  std::printf("sorted by size and shown: %.1f ms\n", Median(sortedList));
  std::printf("scrolling the file list: %.2f ms per repainted page\n", Median(frame));
  return 0;
}
