// The log viewer's work on a large event log: reading and formatting every record into rows,
// the "Copy all" text, and the support mail link (which keeps only the newest records).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/event_log.h"
#include "core/log_view.h"

namespace {

using namespace zd;

// A log of `n` records of about 80 characters, one a second from 2026-03-05 08:00.
std::string MakeLog(int64_t n) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("zd-bench-log-" + std::to_string(n) + ".log"))
          .string();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (int64_t i = 0; i < n; ++i) {
    TLogRecord r{46086.0 + 8.0 / 24 + double(i) / 86400,
                 "TPartUploadThread.Execute (" + std::to_string(i % 10 + 1) +
                     "): Connection refused & retried at 100% of the segment #" +
                     std::to_string(i)};
    const auto image = EncodeLogRecord(r);
    out.write(reinterpret_cast<const char*>(image.data()), image.size());
  }
  return path;
}

void BM_LoadLogRows(benchmark::State& state) {
  const std::string path = MakeLog(state.range(0));
  EventLog log(path);
  for (auto _ : state) benchmark::DoNotOptimize(LoadLogRows(log));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  std::remove(path.c_str());
}
BENCHMARK(BM_LoadLogRows)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_CopyAllAndMailLink(benchmark::State& state) {
  const std::string path = MakeLog(state.range(0));
  const auto rows = LoadLogRows(EventLog(path));
  for (auto _ : state) {
    benchmark::DoNotOptimize(CopyAllText(rows));
    benchmark::DoNotOptimize(SupportMailLink("support@drennix.example", "user@example.com", rows));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  std::remove(path.c_str());
}
BENCHMARK(BM_CopyAllAndMailLink)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
