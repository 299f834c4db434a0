// Reading a getAllFolders answer of 100,000 folders, inline and with "href" references.
// bench/soap_parse.sh compares the figures with xmllint --noout on the same documents;
// set ZD_BENCH_WRITE_DIR to have the documents written there.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "service/soap_wire.h"

namespace {

constexpr int kFolders = 100000;

// Fields of folder i: its id is 1000 + i and its parent is 1000 + (i - 1) / 10, except folder 0,
// whose parent is -1. For example, folder 25 gets parent 1002, the id of folder 2.
std::string Fields(int i) {
  return "<date>2024-05-06T07:08:09.123Z</date><directory>true</directory><downloadLink>"
         "http://127.0.0.1:8080/download?id=" +
         std::to_string(1000 + i) + "</downloadLink><id>" + std::to_string(1000 + i) +
         "</id><name>Folder number " + std::to_string(i) + "</name><parentId>" +
         std::to_string(i == 0 ? -1 : 1000 + (i - 1) / 10) + "</parentId><size>0</size>";
}

// With references, each array item is an empty <item href="#idN"/>, and its fields sit in a
// multiRef element with id "idN" placed after the response inside the Body. Without references,
// the fields are inline in each item.
std::string Document(bool references) {
  std::string d =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soapenv:Envelope "
      "xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><soapenv:Body>"
      "<ns1:getAllFoldersResponse "
      "soapenv:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\" "
      "xmlns:ns1=\"http://zoroduzo.example/DesktopApp\"><getAllFoldersReturn "
      "soapenc:arrayType=\"ns2:AccountItem[" +
      std::to_string(kFolders) +
      "]\" xsi:type=\"soapenc:Array\" xmlns:ns2=\"http://zoroduzo.example/types\" "
      "xmlns:soapenc=\"http://schemas.xmlsoap.org/soap/encoding/\">";
  // 40 MiB is reserved up front, so the appends reallocate less often.
  d.reserve(40u << 20);
  for (int i = 0; i < kFolders; ++i)
    d += references ? "<item href=\"#id" + std::to_string(i) + "\"/>"
                    : "<item xsi:type=\"ns2:AccountItem\">" + Fields(i) + "</item>";
  d += "</getAllFoldersReturn></ns1:getAllFoldersResponse>";
  if (references)
    for (int i = 0; i < kFolders; ++i)
      d += "<multiRef id=\"id" + std::to_string(i) +
           "\" soapenc:root=\"0\" "
           "xmlns:soapenc=\"http://schemas.xmlsoap.org/soap/encoding/\">" +
           Fields(i) + "</multiRef>";
  d += "</soapenv:Body></soapenv:Envelope>";
  // When ZD_BENCH_WRITE_DIR is set, the document is also written there, under a file name that
  // tells the two forms apart.
  if (const char* dir = std::getenv("ZD_BENCH_WRITE_DIR"))
    std::ofstream(std::string(dir) + (references ? "/folders-href.xml" : "/folders-inline.xml"),
                  std::ios::binary)
        << d;
  return d;
}

void Parse(benchmark::State& state, bool references) {
  const std::string doc = Document(references);
  for (auto _ : state) {
    // Each pass parses the document and converts it into folder rows, so both steps are in the
    // figure.
    zd::SoapAnswer answer(doc);
    auto items = answer.accountItemsResult();
    if (items.size() != kFolders) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(items.data());
  }
  // Throughput is given against the document's size, so the inline and reference forms can be
  // compared by bytes read.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
  state.counters["doc_MiB"] = static_cast<double>(doc.size()) / (1 << 20);
}

void BM_GetAllFolders_Inline(benchmark::State& s) { Parse(s, false); }
void BM_GetAllFolders_References(benchmark::State& s) { Parse(s, true); }
BENCHMARK(BM_GetAllFolders_Inline)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_GetAllFolders_References)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace

BENCHMARK_MAIN();
