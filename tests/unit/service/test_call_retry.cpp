#include "service/call_retry.h"

#include <gtest/gtest.h>

#include "support/fakes.h"
#include "support/stub_desktop_app.h"

namespace zd {
namespace {

TEST(CallWithRetries, FiveAttemptsTenSecondsApartThenCannotExecute) {
  test::TempDir dir;
  test::FakeClock clock;
  EventLog log(dir.file("errors.log"), &clock);
  int calls = 0;
  try {
    CallWithRetries(log, clock, "TLoginThread.Execute>isAccountBanned", "isAccountBanned",
                    [&]() -> bool {
                      ++calls;
                      throw ServiceError("boom " + std::to_string(calls));
                    });
    FAIL();
  } catch (const ServiceError& e) {
    EXPECT_STREQ(e.what(), "Cannot execute isAccountBanned.");
  }
  EXPECT_EQ(calls, 5);
  EXPECT_EQ(clock.sleeps(), (std::vector<int64_t>{10000, 10000, 10000, 10000}));
  const auto records = log.ReadAll();
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[0].LogText, "TLoginThread.Execute>isAccountBanned (1): boom 1");
  EXPECT_EQ(records[4].LogText, "TLoginThread.Execute>isAccountBanned (5): boom 5");
}

TEST(CallWithRetries, SuccessAfterFailuresAndCancelledWait) {
  test::TempDir dir;
  test::FakeClock clock;
  EventLog log(dir.file("errors.log"), &clock);
  int calls = 0;
  EXPECT_EQ(CallWithRetries(log, clock, "P", "op",
                            [&] {
                              if (++calls < 3) throw std::runtime_error("no");
                              return 42;
                            }),
            42);
  EXPECT_EQ(log.ReadAll().size(), 2u);

  CancelToken token;
  calls = 0;
  EXPECT_THROW(CallWithRetries(
                   log, clock, "P", "op",
                   [&]() -> int {
                     ++calls;
                     token.cancel();
                     throw std::runtime_error("no");
                   },
                   &token),
               OperationCancelled);
  EXPECT_EQ(calls, 1);
}


// A service whose getFreeSpace fails `failures` times, then answers `answer`; it records the
// credentials it was given.
class FreeSpaceService : public test::StubDesktopApp {
 public:
  FreeSpaceService(int failures, int64_t answer) : failures_(failures), answer_(answer) {}
  int64_t getFreeSpace(const std::string& login, const std::string& password) override {
    seen.push_back(login + "/" + password);
    if (failures_-- > 0) throw ServiceError("down");
    return answer_;
  }
  std::vector<std::string> seen;

 private:
  int failures_;
  int64_t answer_;
};

TEST(ServiceCaller, BindsCredentialsAndLogPrefixAndTakesTheProxyOfTheMoment) {
  test::TempDir dir;
  test::FakeClock clock;
  EventLog log(dir.file("errors.log"), &clock);
  SessionState session;
  session.setCredentials("ann@example.com", "md5:ABC");
  auto first = std::make_shared<FreeSpaceService>(5, 0);
  auto second = std::make_shared<FreeSpaceService>(0, 77);
  ServiceProxyHolder proxy(first);
  ServiceCaller caller(log, clock, proxy, session, "TUploadThread.");
  int attempts = 0;
  const int64_t free = caller.call(
      "Execute>getFreeSpace", "getFreeSpace",
      [&](DesktopApp& app, const std::string& login, const std::string& password) {
        if (++attempts == 1) proxy.replace(second);  // this attempt keeps its proxy
        return app.getFreeSpace(login, password);
      });
  EXPECT_EQ(free, 77);
  EXPECT_EQ(first->seen, (std::vector<std::string>{"ann@example.com/md5:ABC"}));
  EXPECT_EQ(second->seen, (std::vector<std::string>{"ann@example.com/md5:ABC"}));
  const auto records = log.ReadAll();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].LogText, "TUploadThread.Execute>getFreeSpace (1): down");
}

}  // namespace
}  // namespace zd
