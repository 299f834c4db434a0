#include "service/call_retry.h"

#include <gtest/gtest.h>

#include "support/fakes.h"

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

}  // namespace
}  // namespace zd
