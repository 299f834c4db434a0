// The SOAP client against the reference service over 127.0.0.1: every operation the client
// calls, in both answer forms (inline and "href" references), faults injected by the service,
// the retry convention, and many threads on one proxy.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/event_log.h"
#include "service/call_retry.h"
#include "service/md5.h"
#include "service/service_proxy.h"
#include "service/soap_desktop_app.h"
#include "support/fakes.h"
#include "support/refservice_fixture.h"

namespace zd {
namespace {

// The reference service's account, used with the password "demo" hashed by passwordToMD5.
const std::string kLogin = "demo@example.com";

// Builds a fresh proxy with default options for the endpoint at the service's URL.
std::shared_ptr<DesktopApp> ProxyFor(const test::RefService& rs) {
  return CreateServiceProxy(DefaultUserOptions(), ServiceEndpointAt(rs.url()));
}

// Runs f and returns the what() of any std::exception it throws. If nothing throws it returns "(no
// failure)", so a comparison against an expected message fails visibly.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no failure)";
}

// Returns the first item whose name matches exactly, or nullptr if there is none. The pointer
// points into items and is only valid while items lives.
const AccountItem* Find(const ArrayOf_tns1_AccountItem& items, const std::string& name) {
  for (const auto& i : items)
    if (i.name == name) return &i;
  return nullptr;
}

// true starts the service with --href, so answers come as href references; false gives inline
// answers.
class ServiceAgainstRefService : public ::testing::TestWithParam<bool> {};

TEST_P(ServiceAgainstRefService, EveryOperationTheClientCalls) {
  test::RefService rs(GetParam() ? std::vector<std::string>{"--href"} : std::vector<std::string>{});
  auto app = ProxyFor(rs);
  const std::string pw = passwordToMD5("demo");

  EXPECT_TRUE(app->isExistsLoginPassword(kLogin, pw));
  EXPECT_FALSE(app->isExistsLoginPassword(kLogin, passwordToMD5("wrong")));
  EXPECT_FALSE(app->isAccountBanned(kLogin, pw));
  EXPECT_TRUE(app->isAccountActive(kLogin, pw));
  EXPECT_TRUE(app->hasRightUpload());
  EXPECT_GE(app->getCurrentZoroduzoVersion(), 211);
  const int64_t limit = app->getSpaceLimit(kLogin, pw);
  EXPECT_GT(limit, 0);
  // On a fresh account the free space equals the whole limit.
  EXPECT_EQ(app->getFreeSpace(kLogin, pw), limit);
  EXPECT_GT(app->getMaxFileSize(kLogin, pw), 0);

  auto folders = app->getAllFolders(kLogin, pw);
  // At the start there is only the top folder, whose parentId of -1 marks it as the root.
  ASSERT_EQ(folders.size(), 1u);
  const int64_t top = folders[0].id;
  EXPECT_EQ(folders[0].parentId, -1);
  EXPECT_TRUE(folders[0].directory);
  ASSERT_TRUE(folders[0].date.has_value());

  // A folder name with non-ASCII bytes and the XML characters &, < and >, to check that it
  // survives the round trip unchanged.
  const std::string unicode = "Fotos \xC3\xBC\xE2\x82\xAC & <Co>";
  const int64_t a = app->createNewFolder(kLogin, pw, top, unicode);
  // Unlike createNewFolder, which returns an id, this variant returns a bool.
  EXPECT_TRUE(app->creatNewFolder(kLogin, pw, top, "B"));
  auto items = app->getItems(kLogin, pw, top);
  ASSERT_EQ(items.size(), 2u);
  ASSERT_NE(Find(items, unicode), nullptr);
  EXPECT_EQ(Find(items, unicode)->id, a);
  EXPECT_EQ(Find(items, unicode)->parentId, top);
  const int64_t b = Find(items, "B")->id;
  // Three folders now: top, a and B.
  EXPECT_EQ(app->getAllFolders(kLogin, pw).size(), 3u);

  // A file: register, resume check, finish with a wrong digest, then cancel.
  const int64_t file = app->uploadStartFile(kLogin, pw, a, "doc.txt", 3);
  EXPECT_TRUE(app->uploadStartedFileExists(kLogin, pw, file));
  // A non-empty answer is the service refusing the digest.
  EXPECT_NE(app->uploadFinishFile(kLogin, pw, file, Md5ToHex(Md5OfText("abc"))), "");
  const std::string key = app->createUploadSessionKey(kLogin, pw, a);
  EXPECT_FALSE(key.empty());
  const int64_t dc = app->getNewFileDataCenter(kLogin, pw);
  // rfind at position 0 is a prefix test: the form URL must start with the service URL.
  EXPECT_EQ(app->getUploadFormUrl(static_cast<int32_t>(dc), key).rfind(rs.url(), 0), 0u);
  app->uploadCancelFile(kLogin, pw, file);
  EXPECT_FALSE(app->uploadStartedFileExists(kLogin, pw, file));
  EXPECT_NE(
      ErrorOf([&] { app->uploadCancelFile(kLogin, pw, 987654); }).find("uploadCancelFile no file"),
      std::string::npos);

  app->renameFolder(kLogin, pw, b, "B2");
  // true copies. b stays in top and its copy, by then named B2, lands in a, which is what the
  // count of three after the delete below relies on. An empty answer means success.
  EXPECT_EQ(app->pasteFilesDirs(kLogin, pw, a, true, {}, {b}), "");
  EXPECT_NE(app->pasteFilesDirs(kLogin, pw, a, false, {}, {a}), "");  // into itself: refused
  EXPECT_EQ(app->getItems(kLogin, pw, a).size(), 1u);
  EXPECT_EQ(app->getItems(kLogin, pw, a)[0].name, "B2");
  app->deleteFolder(kLogin, pw, b);
  EXPECT_EQ(app->getAllFolders(kLogin, pw).size(), 3u);  // top, a, the copy in a
  // A name containing a slash is refused with a non-empty message.
  EXPECT_FALSE(ErrorOf([&] { app->renameFolder(kLogin, pw, a, "x/y"); }).empty());
}

// The test names become Inline and References instead of 0 and 1.
INSTANTIATE_TEST_SUITE_P(AnswerForms, ServiceAgainstRefService, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "References" : "Inline"; });

TEST(ServiceFaults, EachInjectedFailureGivesItsMessage) {
  test::RefService rs;
  auto app = ProxyFor(rs);
  const std::string pw = passwordToMD5("demo");
  const std::string ep = rs.endpoint();
  struct Case {
    const char* kind;
    std::string message;
  };
  // Each injected kind maps to the exact message the client produces. For example, an http500
  // whose body is not a SOAP envelope is reported as a wrong document element, not as the status
  // code.
  const Case cases[] = {
      {"fault", "Injected fault of getFreeSpace"},
      {"http404", "Not Found (404) - '" + ep + "'"},
      {"html",
       "Received content of invalid Content-Type setting: text/html - SOAP expects \"text/xml\""},
      {"http500",
       "DocumentElement http://schemas.xmlsoap.org/soap/envelope/:Envelope expected, :error found"},
      {"drop", "Empty reply from server - URL:" + ep + " - SOAPAction:\"\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // libcurl sends a request again, once, when a reused connection closes before any answer
    // (the server's keep-alive ran out), so a dropped connection is injected twice.
    rs.admin(std::string("/admin/fail?op=getFreeSpace&n=2&kind=") + c.kind);
    EXPECT_EQ(ErrorOf([&] { app->getFreeSpace(kLogin, pw); }), c.message);
    // Clears any fault still pending so the next check runs against a healthy service.
    rs.admin("/admin/reset-faults");
    EXPECT_GT(app->getFreeSpace(kLogin, pw), 0);  // the proxy stays usable
  }
}

TEST(ServiceFaults, RetryConventionAgainstTheService) {
  test::RefService rs;
  auto app = ProxyFor(rs);
  const std::string pw = passwordToMD5("demo");
  test::TempDir dir;
  test::FakeClock clock;
  // The log stamps its records with the fake clock, and the retries sleep on that clock, which
  // only records how long they would have waited.
  EventLog log(dir.file("errors.log"), &clock);
  // Two injected faults: attempts one and two fail and the third answers false. Each failed
  // attempt writes one record, and the second record is numbered (2).
  rs.admin("/admin/fail?op=isAccountBanned&n=2&kind=fault");
  EXPECT_FALSE(CallWithRetries(log, clock, "TLoginThread.Execute>isAccountBanned",
                               "isAccountBanned",
                               [&] { return app->isAccountBanned(kLogin, pw); }));
  const auto records = log.ReadAll();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].LogText,
            "TLoginThread.Execute>isAccountBanned (2): Injected fault of isAccountBanned");
  // With five faults every attempt fails, and CallWithRetries throws its summary message.
  rs.admin("/admin/fail?op=isAccountBanned&n=5&kind=fault");
  EXPECT_EQ(ErrorOf([&] {
              CallWithRetries(log, clock, "T", "isAccountBanned",
                              [&] { return app->isAccountBanned(kLogin, pw); });
            }),
            "Cannot execute isAccountBanned.");
  // The first run sleeps twice, once between each failure and the next try. In the second run,
  // five failures leave four waits between them.
  EXPECT_EQ(clock.sleeps().size(), 2u + 4u);
}

TEST(ServiceThreads, EightThreadsShareOneProxy) {
  test::RefService rs({"--href"});
  ServiceProxyHolder holder(ProxyFor(rs));
  const std::string pw = passwordToMD5("demo");
  const int64_t top = holder.get()->getAllFolders(kLogin, pw).at(0).id;
  // Eight threads each run 15 rounds. Every round takes the proxy from the holder again and
  // creates a folder whose name is unique to that thread and round, so Find can only hit its own
  // folder.
  constexpr int kThreads = 8, kRounds = 15;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        try {
          auto app = holder.get();
          const std::string name = "t" + std::to_string(t) + "-" + std::to_string(r);
          const int64_t id = app->createNewFolder(kLogin, pw, top, name);
          const auto inside = app->getItems(kLogin, pw, top);
          const AccountItem* mine = Find(inside, name);
          // A missing folder, a mismatched id or a failed login check counts as a failure without
          // stopping the thread.
          if (!mine || mine->id != id || !app->isExistsLoginPassword(kLogin, pw)) ++failures;
        } catch (const std::exception& e) {
          ADD_FAILURE() << e.what();
          ++failures;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  // The top folder plus 8 × 15 = 120 new ones gives 121.
  EXPECT_EQ(holder.get()->getAllFolders(kLogin, pw).size(), 1u + kThreads * kRounds);
  const std::string counters = rs.admin("/admin/counters");
  // The service's own counter must show exactly 120 createNewFolder calls, so no call was lost or
  // sent twice. The trailing newline stops 120 from also matching, say, 1200.
  EXPECT_NE(counters.find("soap.createNewFolder=" + std::to_string(kThreads * kRounds) + "\n"),
            std::string::npos)
      << counters;
}

TEST(ServiceThreads, ReplacedProxyServesNewCallsWhileACallInFlightFinishes) {
  test::RefService rs;
  const std::string pw = passwordToMD5("demo");
  ServiceProxyHolder holder(ProxyFor(rs));
  // Only the next getSpaceLimit call is delayed, by 400 ms.
  rs.admin("/admin/fail?op=getSpaceLimit&n=1&kind=delay&ms=400");
  int64_t inFlight = 0;
  std::thread slow([&] {
    auto app = holder.get();  // taken once for the attempt
    inFlight = app->getSpaceLimit(kLogin, pw);
  });
  // The 100 ms wait makes sure the slow call is already in flight before the proxy is replaced.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The replacement points at port 1 on loopback. The error below names its URL, which shows that
  // new calls use the new proxy.
  holder.replace(
      CreateServiceProxy(DefaultUserOptions(), {"http://127.0.0.1:1/servlet/services/DesktopApp",
                                                ServiceEndpointAt(rs.url()).interfaceNamespace}));
  EXPECT_NE(
      ErrorOf([&] { holder.get()->getSpaceLimit(kLogin, pw); }).find("URL:http://127.0.0.1:1/"),
      std::string::npos);
  slow.join();
  // The call on the old proxy still finished with a real answer after the replacement.
  EXPECT_GT(inFlight, 0);
}

}  // namespace
}  // namespace zd
