// Upload list figures on a tree of 100,000 files in 1,000 folders (made once under
// $ZD_BENCH_TREE, default /tmp/zd-bench-upload-tree):
//   AddFolder        adding the tree's root folder (expansion, sizes, rows)
//   WriteListFile    writing "uploadList.str" of the resulting 101,001 entries
//   DecodeListFile   decoding that file
//   RestoreListFile  GetUploadList: decoding, sizes read again, rows rebuilt
// Compare AddFolder with `find TREE -type f | wc -l` (bench/bench_upload_list.sh does both).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "browser/account_state.h"
#include "core/event_log.h"
#include "core/file_util.h"
#include "core/paths.h"
#include "service/service_proxy.h"
#include "service/session.h"
#include "upload/upload_list.h"
#include "upload/upload_list_file.h"
#include "upload/upload_view.h"

namespace {

using namespace zd;

std::string TreeRoot() {
  const char* env = std::getenv("ZD_BENCH_TREE");
  return env ? env : "/tmp/zd-bench-upload-tree";
}

// 10 folders, each with 99 subfolders: 1,000 folders of 100 files (tiny, distinct sizes).
void MakeTree(const std::string& root) {
  namespace fs = std::filesystem;
  // The marker is written only after the last file. A tree left half-made is therefore removed and
  // built again, while a complete one is reused by later runs.
  if (fs::exists(root + "/.complete")) return;
  fs::remove_all(root);
  // 10 top folders, each counted with its 99 subfolders, make 1,000 folders. With 100 files in
  // each, that gives 100,000 files of 0 to 6 bytes (f % 7).
  for (int a = 0; a < 10; ++a) {
    std::string top = root + "/top" + std::to_string(a);
    std::vector<std::string> folders{top};
    for (int b = 0; b < 99; ++b) folders.push_back(top + "/sub" + std::to_string(b));
    for (const auto& folder : folders) {
      fs::create_directories(folder);
      for (int f = 0; f < 100; ++f)
        std::ofstream(folder + "/file" + std::to_string(f) + ".txt") << std::string(f % 7, 'x');
    }
  }
  std::ofstream(root + "/.complete");
}

// Answers Ok to every dialog without showing one.
class Quiet final : public Dialogs {
 public:
  DialogResult show(const std::string&, const std::string&, DialogIcon, DialogButtons) override {
    return DialogResult::Ok;
  }
  void closeByCaption(const std::string&) override {}
};

// Runs both posted and synchronous work at once on the calling thread, which counts as the UI
// thread.
class Inline final : public UiThread {
 public:
  void runSync(std::function<void()> fn) override { fn(); }
  void post(std::function<void()> fn) override { fn(); }
  bool isUiThread() const override { return true; }
};

// Fresh engine objects for one measured run.
struct Engine {
  // Members are built in declaration order, so ctx comes after everything it is given and list
  // comes after ctx. The paths are set in the constructor body, after ctx and list have already
  // been built.
  Engine() {
    paths.UserFolder = "/tmp/zd-bench-upload-user";
    paths.UploadListFile = paths.UserFolder + "/uploadList.str";
  }
  EventLog log;
  Quiet dialogs;
  Inline ui;
  SystemClock clock;
  AccountLimits limits;
  SessionState session;
  ServiceProxyHolder proxy;
  AppPaths paths;
  NullUploadListView view;
  UploadState state;
  UploadContext ctx{state, view, log, dialogs, ui, clock, limits, session, proxy, paths};
  UploadList list{ctx, nullptr};
};

void BM_AddFolder(benchmark::State& st) {
  MakeTree(TreeRoot());
  size_t entries = 0;
  for (auto _ : st) {
    // A new Engine each pass, so the list starts empty; building the Engine is inside the timed
    // loop.
    Engine e;
    e.list.AddPathsToUpload({TreeRoot()});
    entries = e.state.arrayTItemToUpload.size();
  }
  st.counters["entries"] = static_cast<double>(entries);
}

void BM_WriteListFile(benchmark::State& st) {
  MakeTree(TreeRoot());
  // The list is filled once, and each pass rewrites the same list file from it.
  Engine e;
  e.list.AddPathsToUpload({TreeRoot()});
  for (auto _ : st) UpdateUploadListFile(e.ctx);
  st.counters["bytes"] = static_cast<double>(std::filesystem::file_size(e.paths.UploadListFile));
}

void BM_DecodeListFile(benchmark::State& st) {
  MakeTree(TreeRoot());
  Engine e;
  e.list.AddPathsToUpload({TreeRoot()});
  // The file is written once. Each pass reads it from disk and decodes it, so the read is in the
  // figure.
  UpdateUploadListFile(e.ctx);
  for (auto _ : st) {
    auto items = DecodeUploadList(ReadWholeFile(e.paths.UploadListFile));
    benchmark::DoNotOptimize(items.data());
  }
}

void BM_RestoreListFile(benchmark::State& st) {
  MakeTree(TreeRoot());
  {
    Engine e;
    e.list.AddPathsToUpload({TreeRoot()});
    UpdateUploadListFile(e.ctx);
  }
  size_t entries = 0;
  for (auto _ : st) {
    Engine e;
    GetUploadList(e.ctx, e.list);
    entries = e.state.arrayTItemToUpload.size();
  }
  st.counters["entries"] = static_cast<double>(entries);
}

}  // namespace

// Timed by wall clock, so time spent waiting on the file system is counted.
BENCHMARK(BM_AddFolder)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteListFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeListFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RestoreListFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
