// The local checks of the folder and file operations on large folders: the name check, the
// duplicate checks (every item of the folder compared, letter case of A to Z ignored), the
// delete collection and the clipboard selection of a whole list.
#include <benchmark/benchmark.h>

#include "browser/folder_ops.h"
#include "browser/item_clipboard.h"

namespace {

// Builds n items with ids 1 to n. Every tenth item (index 0, 10, 20 and so on) is a folder named
// "Folder i.JPG" whose childRow is its index; the rest are files named "Holiday photo i.JPG" with
// childRow -1.
zd::MyArrayOf_tns1_AccountItem Folder(int64_t n) {
  zd::MyArrayOf_tns1_AccountItem row;
  row.reserve(size_t(n));
  for (int64_t i = 0; i < n; ++i) {
    zd::MyAccountItem m;
    m.id = i + 1;
    m.directory = i % 10 == 0;
    m.name = (m.directory ? "Folder " : "Holiday photo ") + std::to_string(i) + ".JPG";
    m.childRow = m.directory ? int32_t(i) : -1;
    row.push_back(std::move(m));
  }
  return row;
}

// The same items as Folder gives, carried over into list entries, each with hasTag set.
std::vector<zd::ListEntry> Entries(int64_t n) {
  std::vector<zd::ListEntry> list;
  for (const auto& m : Folder(n)) {
    zd::ListEntry e;
    e.caption = m.name;
    e.id = m.id;
    e.childRow = m.childRow;
    e.hasTag = true;
    list.push_back(std::move(e));
  }
  return list;
}

void BM_CheckName(benchmark::State& state) {
  const std::string name(254, 'a');
  for (auto _ : state) benchmark::DoNotOptimize(zd::CheckName(name));
}
BENCHMARK(BM_CheckName);

// The name asked for differs from item 1's name, "Holiday photo 1.JPG", only in letter case.
void BM_CreateDuplicate(benchmark::State& state) {
  const auto row = Folder(state.range(0));
  for (auto _ : state)
    benchmark::DoNotOptimize(zd::CheckCreateDuplicate(row, "holiday photo 1.jpg"));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CreateDuplicate)->Arg(1000)->Arg(100000);

// No item in the folder has this name.
void BM_RenameDuplicate(benchmark::State& state) {
  const auto row = Folder(state.range(0));
  for (auto _ : state)
    benchmark::DoNotOptimize(zd::CheckRenameDuplicate(row, "no such name.jpg", false));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RenameDuplicate)->Arg(1000)->Arg(100000);

void BM_CollectDeleteItems(benchmark::State& state) {
  const auto list = Entries(state.range(0));
  std::vector<int> selected;
  // Selects every row, highest index first: for 3 entries the selection is 2, 1, 0.
  for (int i = 0; i < int(list.size()); ++i) selected.push_back(int(list.size()) - 1 - i);
  for (auto _ : state) benchmark::DoNotOptimize(zd::CollectDeleteItems(list, selected, 0));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CollectDeleteItems)->Arg(100000);

void BM_SelectionFromList(benchmark::State& state) {
  const auto list = Entries(state.range(0));
  zd::ItemClipboard clip;
  // Each pass copies a whole-list selection into the clipboard and then requests it, so both steps
  // are in the figure.
  for (auto _ : state) {
    clip.Copy(zd::SelectionFromList(list, 1));
    benchmark::DoNotOptimize(clip.Request(2));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SelectionFromList)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
