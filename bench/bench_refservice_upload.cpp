// Throughput of the reference service's upload address: one 1 GiB file registered with
// uploadStartFile and posted as 1001 multipart segments by 8 threads over keep-alive connections,
// then finished with its MD5. The service must be running: REFSERVICE_URL=http://127.0.0.1:PORT
// (bench/refservice_bench.sh starts one). Requests are written here by hand with libcurl so the
// figure measures the service, not the client's upload engine.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <openssl/evp.h>

#include <build_config.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int64_t kFileSize = int64_t{1} << 30;
// 2^30 / 1000 truncates to 1,073,741 bytes, so 1000 full segments leave 824 bytes for a 1001st.
constexpr int64_t kPartSize = kFileSize / 1000;  // the client's plan for a file this large
constexpr int kThreads = 8;
// The service's interface namespace, put on the operation element of every SOAP request.
const char* const kNs = zd::build::kInterfaceNamespace;

std::string BaseUrl() {
  const char* url = std::getenv("REFSERVICE_URL");
  if (!url) throw std::runtime_error("set REFSERVICE_URL to the running service");
  return url;
}

// Content of byte i of the benchmark file: a pattern cheap to produce for any offset.
const std::vector<char>& Pattern() {
  // Built once, on first use. Every segment posts the first seg.size bytes of this buffer, so all
  // full segments carry the same bytes.
  static std::vector<char> p = [] {
    std::vector<char> v(kPartSize + 4096);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<char>((i * 131) ^ (i >> 9));
    return v;
  }();
  return p;
}

// libcurl write callback: appends each received chunk to the std::string given as write data.
// Returning s * n tells libcurl the whole chunk was taken.
size_t Collect(char* p, size_t s, size_t n, void* out) {
  static_cast<std::string*>(out)->append(p, s * n);
  return s * n;
}

std::string Soap(const std::string& op, const std::string& params) {
  const std::string body =
      "<?xml version=\"1.0\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
      " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
      " xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\"><SOAP-ENV:Body><NS1:" +
      op + " xmlns:NS1=\"" + kNs + "\">" + params + "</NS1:" + op + "></SOAP-ENV:Body></SOAP-ENV:Envelope>";
  CURL* c = curl_easy_init();
  std::string out;
  curl_slist* h = curl_slist_append(nullptr, "Content-Type: text/xml");
  h = curl_slist_append(h, "SOAPAction: \"\"");
  const std::string url = BaseUrl() + "/servlet/services/DesktopApp";
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, h);
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &out);
  curl_easy_perform(c);
  curl_slist_free_all(h);
  curl_easy_cleanup(c);
  // Any answer that contains a Fault element throws, and the exception carries the whole answer.
  if (out.find("Fault>") != std::string::npos) throw std::runtime_error(op + " failed: " + out);
  // The result is the text between the first '>' after the first "Return" and the next '<'. For
  // "<uploadStartFileReturn ...>42</..." the result is "42". An answer without "Return" gives an
  // empty string.
  auto at = out.find("Return");
  if (at == std::string::npos) return {};
  auto gt = out.find('>', at);
  const std::string raw = out.substr(gt + 1, out.find('<', gt) - gt - 1);
  std::string v;  // the answers used here escape only "&"
  // Keeps the '&' of each "&amp;" and skips its four remaining characters, so "a&amp;b" becomes
  // "a&b".
  for (size_t i = 0; i < raw.size(); ++i) {
    v += raw[i];
    if (raw.compare(i, 5, "&amp;") == 0) i += 4;
  }
  return v;
}

// Returns the login and password parameters. The password is "md5:" followed by the uppercase hex
// MD5 of a fixed salted string.
std::string Creds() {
  // "demo" in its md5: form, made by the same rule as the client's.
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  const std::string salted = "3c9a51e07b2d46f8a1e5c08d94b7f263demo";
  EVP_Digest(salted.data(), salted.size(), d, &n, EVP_md5(), nullptr);
  std::string pw = "md5:";
  for (unsigned i = 0; i < n; ++i) {
    char b[3];
    std::snprintf(b, sizeof b, "%02X", d[i]);
    pw += b;
  }
  return "<login xsi:type=\"xsd:string\">demo@example.com</login><password xsi:type=\"xsd:string\">" + pw +
         "</password>";
}

// Long("dirID", 5) gives <dirID xsi:type="xsd:long">5</dirID>.
std::string Long(const char* name, int64_t v) {
  return std::string("<") + name + " xsi:type=\"xsd:long\">" + std::to_string(v) + "</" + name + ">";
}

// Read state of one segment's upload body: pos counts the bytes already handed to libcurl.
struct Segment {
  const char* data;
  size_t size;
  size_t pos = 0;
};

// libcurl read callback: copies as much of the rest of the segment as the buffer holds. Once pos
// reaches size it returns 0, which ends the part's data.
size_t ReadSegment(char* buf, size_t size, size_t n, void* arg) {
  auto* s = static_cast<Segment*>(arg);
  size_t k = std::min(size * n, s->size - s->pos);
  std::memcpy(buf, s->data + s->pos, k);
  s->pos += k;
  return k;
}

std::string Md5OfFile() {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
  // Hashes the pattern in the same segment lengths the workers post, so the digest matches the
  // uploaded bytes without any file on disk.
  for (int64_t first = 0; first < kFileSize; first += kPartSize)
    EVP_DigestUpdate(ctx, Pattern().data(), static_cast<size_t>(std::min(kPartSize, kFileSize - first)));
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EVP_DigestFinal_ex(ctx, d, &n);
  EVP_MD_CTX_free(ctx);
  std::string hex;
  for (unsigned i = 0; i < n; ++i) {
    char b[3];
    std::snprintf(b, sizeof b, "%02X", d[i]);
    hex += b;
  }
  return hex;
}

void BM_UploadOneGiB(benchmark::State& state) {
  const std::string md5 = Md5OfFile();
  // Rounds up: 1,073,741,824 bytes in parts of 1,073,741 bytes give 1001 segments.
  const int64_t segments = (kFileSize + kPartSize - 1) / kPartSize;
  const char* topEnv = std::getenv("REFSERVICE_TOP_FOLDER");
  if (!topEnv) throw std::runtime_error("set REFSERVICE_TOP_FOLDER to the demo account's top folder id");
  const int64_t dir = std::stoll(topEnv);
  double finishSeconds = 0;
  for (auto _ : state) {
    // Each iteration registers the file, gets a session key and the address the segments go to,
    // posts every segment, then finishes and deletes the file.
    const int64_t fileId = std::stoll(Soap("uploadStartFile", Creds() + Long("dirID", dir) +
                                                                  "<name xsi:type=\"xsd:string\">big.bin</name>" +
                                                                  Long("fullSize", kFileSize)));
    const std::string key = Soap("createUploadSessionKey", Creds() + Long("dirID", dir));
    const std::string url = Soap("getUploadFormUrl", "<dataCenterID xsi:type=\"xsd:int\">1</dataCenterID>"
                                                     "<sessionKey xsi:type=\"xsd:string\">" + key + "</sessionKey>");
    // Shared by all workers: next hands out segment indexes, and failures counts the posts that
    // were refused.
    std::atomic<int64_t> next{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
      // Each worker keeps one easy handle for all its posts, so libcurl can reuse that handle's
      // connection from one post to the next.
      workers.emplace_back([&] {
        CURL* c = curl_easy_init();
        std::string answer;
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer);
        // fetch_add gives each index to exactly one thread. A thread stops once the counter passes
        // the last segment.
        for (int64_t k; (k = next.fetch_add(1)) < segments;) {
          const int64_t first = k * kPartSize;
          Segment seg{Pattern().data(), static_cast<size_t>(std::min(kPartSize, kFileSize - first))};
          curl_mime* mime = curl_mime_init(c);
          curl_mimepart* part = curl_mime_addpart(mime);
          curl_mime_name(part, "FilePart");
          curl_mime_filename(part, ("/tmp/incompleted/big.bin.part" + std::to_string(k)).c_str());
          curl_mime_type(part, "application/octet-stream");
          curl_mime_data_cb(part, static_cast<curl_off_t>(seg.size), ReadSegment, nullptr, nullptr, &seg);
          part = curl_mime_addpart(mime);
          curl_mime_name(part, "resumableFileId");
          curl_mime_data(part, std::to_string(fileId).c_str(), CURL_ZERO_TERMINATED);
          part = curl_mime_addpart(mime);
          curl_mime_name(part, "resumableFirstByte");
          // The segment's offset in the file: segment 1000 starts at byte 1,073,741,000.
          curl_mime_data(part, std::to_string(first).c_str(), CURL_ZERO_TERMINATED);
          part = curl_mime_addpart(mime);
          curl_mime_name(part, "EmptyField");
          curl_mime_data(part, "", CURL_ZERO_TERMINATED);
          curl_easy_setopt(c, CURLOPT_MIMEPOST, mime);
          // Cleared before each post because Collect appends, so the success text is looked for in
          // this post's answer only.
          answer.clear();
          if (curl_easy_perform(c) != CURLE_OK ||
              answer.find("Your upload has successfully completed") == std::string::npos)
            ++failures;
          curl_mime_free(mime);
        }
        curl_easy_cleanup(c);
      });
    }
    for (auto& w : workers) w.join();
    // Checked only after every worker has joined, so every segment has been attempted.
    if (failures) state.SkipWithError("segments refused");
    // Finishing reads the assembled file back for its MD5; timed apart from the segment posts.
    state.PauseTiming();
    auto t0 = std::chrono::steady_clock::now();
    const std::string reason = Soap("uploadFinishFile", Creds() + Long("fileId", fileId) +
                                                            "<md5 xsi:type=\"xsd:string\">" + md5 + "</md5>");
    finishSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // An empty result from uploadFinishFile counts as success; any other text is reported as the
    // reason.
    if (!reason.empty()) state.SkipWithError(reason.c_str());
    Soap("deleteFile", Creds() + Long("fileID", fileId));
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * kFileSize);
  // The mean finish time per iteration in seconds, reported beside the throughput of the segment
  // posts.
  state.counters["finish_s"] = finishSeconds / static_cast<double>(state.iterations());
}

}  // namespace

// Three fixed iterations, timed by wall clock because the work is done in worker threads and in
// the service.
BENCHMARK(BM_UploadOneGiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_MAIN();
