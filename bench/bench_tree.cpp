// The account's folder tree: building and sorting it alone, and the whole data load against a
// running service compared with parsing the folder answer alone.
//
//   bench_tree                                   tree build and sort only
//   bench_tree --service=URL --login=L --password=P   also the service benchmarks
// bench/account_bench.sh starts the reference service, fills an account and runs both.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "browser/account_browser.h"
#include "build_config.h"
#include "service/md5.h"
#include "service/soap_desktop_app.h"
#include "service/soap_transport.h"
#include "service/soap_wire.h"

namespace {

using namespace zd;

// Filled from --service, --login and --password in main. The service benchmarks are registered
// only when gService is not empty.
std::string gService, gLogin, gPassword;

// A tree like the reference service's /admin/populate: ten top folders, then folder i below
// folder (i - 10) / 10, delivered in creation order.
ArrayOf_tns1_AccountItem SyntheticFolders(int64_t n) {
  // The top folder has id 1 and parent -1, and every other folder copies its fields. For i = 25
  // the parent is (25 - 10) / 10 + 2 = 3, which is the id of folder i = 1.
  ArrayOf_tns1_AccountItem all;
  all.reserve(size_t(n) + 1);
  AccountItem top;
  top.id = 1;
  top.parentId = -1;
  top.directory = true;
  top.name = "My Drennix";
  top.date = "2024-01-01T00:00:00Z";
  all.push_back(top);
  for (int64_t i = 0; i < n; ++i) {
    AccountItem a = top;
    a.id = i + 2;
    a.parentId = i < 10 ? 1 : (i - 10) / 10 + 2;
    a.name = "Folder " + std::to_string(n - i);  // reverse order: the sort has work to do
    all.push_back(std::move(a));
  }
  return all;
}

// A new AccountData each pass, so every load starts from empty data.
void BM_TreeBuildAndSort(benchmark::State& state) {
  const auto all = SyntheticFolders(state.range(0));
  for (auto _ : state) {
    AccountData account;
    account.LoadAllFolders(all);
    account.RebuildTree();
    benchmark::DoNotOptimize(account.Tree.roots().front().get());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TreeBuildAndSort)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Runs every function at once on the calling thread and reports that thread as the UI thread, so
// no work waits for an event loop.
class InlineUi final : public UiThread {
 public:
  void runSync(std::function<void()> fn) override { fn(); }
  void post(std::function<void()> fn) override { fn(); }
  bool isUiThread() const override { return true; }
};

// Answers Ok to every dialog without showing anything.
class NoDialogs final : public Dialogs {
 public:
  DialogResult show(const std::string&, const std::string&, DialogIcon, DialogButtons) override {
    return DialogResult::Ok;
  }
  void closeByCaption(const std::string&) override {}
};

void BM_ParseAllFoldersAnswer(benchmark::State& state) {
  const ServiceEndpoint ep = ServiceEndpointAt(gService);
  SoapHttpSettings settings;
  settings.endpoint = ep.url;
  CurlSoapTransport transport(settings);
  // The answer is fetched once, before the loop, so only parsing is timed. The password is sent in
  // the form that passwordToMD5 gives.
  const std::string body = transport.exchange(
      BuildSoapRequest(ep.interfaceNamespace, "getAllFolders",
                       {{"login", gLogin}, {"password", passwordToMD5(gPassword)}}));
  size_t count = 0;
  for (auto _ : state) {
    SoapAnswer answer(body);
    count = answer.accountItemsResult().size();
  }
  state.counters["folders"] = double(count);
  state.counters["answer_MB"] = double(body.size()) / 1048576.0;
}

void BM_WholeDataLoad(benchmark::State& state) {
  SystemClock clock;
  EventLog log;
  NoDialogs dialogs;
  InlineUi ui;
  BrowserView view;
  // The proxy and session are built once and shared by every pass; only the account, the limits
  // and the browser are new each time.
  ServiceProxyHolder proxy(CreateServiceProxy(DefaultUserOptions(), ServiceEndpointAt(gService)));
  SessionState session;
  session.setCredentials(gLogin, passwordToMD5(gPassword));
  for (auto _ : state) {
    AccountLimits limits;
    AccountData account;
    AccountBrowser browser(BrowserDeps{
        account, limits, session, proxy, log, clock, dialogs, ui, view, '.', {}, {}, {}});
    if (!browser.LoadData()) state.SkipWithError("data load failed");
    state.counters["rows"] = account.FolderRowCount();
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    // Matches argv[i] against a flag prefix and stores the text after it, so --login=demo stores
    // "demo".
    auto take = [&](const char* flag, std::string& out) {
      const size_t n = std::strlen(flag);
      if (std::strncmp(argv[i], flag, n) != 0) return false;
      out = argv[i] + n;
      return true;
    };
    if (take("--service=", gService) || take("--login=", gLogin) ||
        take("--password=", gPassword)) {
      // Removes the taken argument by shifting the rest down, so benchmark::Initialize never sees
      // it. The --i makes the loop look again at the argument moved into slot i.
      for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
      --argc;
      --i;
    }
  }
  // The network benchmarks are registered at run time, and only when a service address was given.
  if (!gService.empty()) {
    benchmark::RegisterBenchmark("BM_ParseAllFoldersAnswer", BM_ParseAllFoldersAnswer)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_WholeDataLoad", BM_WholeDataLoad)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
