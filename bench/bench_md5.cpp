// MD5 of a large file with Md5OfFile. bench/md5.sh runs it on a 1 GiB file beside md5sum.
// ZD_MD5_FILE names the file; without it a 256 MiB temporary file is used.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "service/md5.h"

namespace {

std::string TestFile() {
  if (const char* f = std::getenv("ZD_MD5_FILE")) return f;
  static std::string path;
  if (path.empty()) {
    path = "/tmp/zd-bench-md5-" + std::to_string(::getpid());
    std::ofstream out(path, std::ios::binary);
    std::vector<char> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 2654435761u >> 13);
    for (int i = 0; i < 256; ++i)
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    std::atexit([] { ::unlink(path.c_str()); });
  }
  return path;
}

void BM_Md5OfFile(benchmark::State& state) {
  const std::string file = TestFile();
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  const int64_t size = in.tellg();
  std::string hex;
  for (auto _ : state) hex = zd::Md5ToHex(zd::Md5OfFile(file));
  state.SetBytesProcessed(state.iterations() * size);
  state.SetLabel(hex);
}
BENCHMARK(BM_Md5OfFile)->Unit(benchmark::kMillisecond)->MinTime(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
