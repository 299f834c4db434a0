/*
 * Runs one segment worker, TPartUploadThread, against loopback ports that refuse or hang. It uses
 * a fake clock and an inline user-interface thread, then checks what the worker leaves in the
 * shared UploadRun, the error log and the callbacks. The fixture builds one job for part 4 of 7 on
 * slot 1 and takes that slot first, so the worker must free it. A last test checks that UploadRun
 * runs each slot's jobs on that slot's own thread.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "core/event_log.h"
#include "support/fakes.h"
#include "upload/segment_upload.h"

namespace zd {
namespace {

// A loopback socket: listening (connections hang, nothing is read) or closed (refused).
struct LoopbackPort {
  int fd = -1;
  int port = 0;
  explicit LoopbackPort(bool listening) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so bind picks a free port, and getsockname reads it back.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    // When listening, nothing is ever accepted, so connections finish into the backlog and sent
    // bytes fill the socket buffers with no reader. When closed, the port just found has no
    // socket, so connections are refused.
    if (listening) {
      ::listen(fd, 4);
    } else {
      ::close(fd);
      fd = -1;
    }
  }
  ~LoopbackPort() {
    if (fd >= 0) ::close(fd);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/upload"; }
};

struct WorkerFixture : ::testing::Test {
  test::TempDir dir;
  EventLog log{dir.file("errors.log")};
  test::FakeClock clock;
  test::InlineUiThread ui;
  std::shared_ptr<UploadRun> run = std::make_shared<UploadRun>(1);
  std::vector<int> resumed;
  std::vector<std::string> deleted;

  std::shared_ptr<TPartUploadThread> worker(const std::string& url, const std::string& data,
                                            SegmentTransferSettings s) {
    test::WriteFile(dir.file("inc/f.bin.part4"), data);
    // Slot 1 is taken before the worker runs, so allSlotsFree later shows that the worker released
    // it.
    run->resizeSlots(2);
    run->takeSlot(1);
    SegmentJob job;
    job.Slot = 1;
    job.PartIndex = 4;
    job.PartCount = 7;
    job.FileId = 99;
    job.PartFileName = dir.file("inc/f.bin.part4");
    job.UploadUrl = url;
    job.Body = BuildSegmentBody("B", {job.PartFileName, 99, 4096});
    SegmentCallbacks cb;
    cb.UpdateResumeUploadFile = [this](int32_t k) { resumed.push_back(k); };
    cb.DeleteUploadedPart = [this](const std::string& p) {
      deleted.push_back(p);
      ::unlink(p.c_str());
    };
    return std::make_shared<TPartUploadThread>(job, run, s, log, clock, ui, cb);
  }
  std::vector<std::string> logTexts() {
    std::vector<std::string> out;
    // No log file means that no error was logged.
    if (!std::filesystem::exists(log.logFile())) return out;
    for (auto& r : log.ReadAll()) out.push_back(r.LogText);
    return out;
  }
};

TEST_F(WorkerFixture, ConnectionErrorsRunOutTheAttemptsAndAbortTheProcess) {
  LoopbackPort closed(false);
  SegmentTransferSettings s;
  s.MaxAttempts = 3;
  s.RetryDelaySec = 5;
  auto w = worker(closed.url(), "abc", s);
  w->Execute();

  auto lines = logTexts();
  ASSERT_EQ(lines.size(), 3u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(lines[i].rfind("TPartUploadThread.Execute (4-" + std::to_string(i + 1) + "): ", 0),
              0u)
        << lines[i];
  // Waits come only between attempts: three attempts give two 5000 ms waits on the fake clock.
  EXPECT_EQ(clock.sleeps(), (std::vector<int64_t>{5000, 5000}));
  EXPECT_TRUE(run->Aborted);
  EXPECT_FALSE(run->PartFailed);
  EXPECT_EQ(run->FileBytesSent, 0);
  EXPECT_TRUE(resumed.empty());
  // Once the last attempt fails, the run is aborted and the part file goes to DeleteUploadedPart,
  // with no resume point recorded.
  EXPECT_EQ(deleted, std::vector<std::string>{dir.file("inc/f.bin.part4")});
  EXPECT_TRUE(run->allSlotsFree());
}

TEST_F(WorkerFixture, StopAbortsATransferInFlightAndChangesNothingAfterwards) {
  LoopbackPort hanging(true);
  // 8 MiB is far more than the socket buffers of a port that never reads, so the post stays in
  // flight.
  auto w = worker(hanging.url(), std::string(8 << 20, 'x'), SegmentTransferSettings{});
  // The stop waits until some body bytes are counted, so it lands in the middle of the transfer.
  std::thread t([&] { w->Execute(); });
  while (run->FileBytesSent == 0) std::this_thread::yield();
  // The stop, as the user-interface thread runs it: cancel, then free the slots itself.
  ui.runSync([&] {
    run->Stop.cancel();
    run->freeAllSlots();
  });
  t.join();
  // A stopped worker logs nothing, leaves the run unaborted, records no resume point and never
  // waits to retry.
  EXPECT_TRUE(logTexts().empty());
  EXPECT_FALSE(run->Aborted);
  EXPECT_TRUE(resumed.empty());
  EXPECT_TRUE(deleted.empty());  // the part file stays for the resume
  EXPECT_TRUE(clock.sleeps().empty());
}

// Each slot keeps one thread for the run's segments: jobs of a slot run in order on it, other
// slots run on their own, and what a job held is let go once it has run.
TEST(UploadRunSlots, JobsOfASlotRunInOrderOnItsOwnThread) {
  auto run = std::make_shared<UploadRun>(1);
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::pair<int, std::thread::id>> ran;
  auto held = std::make_shared<int>(0);
  for (int i = 0; i < 6; ++i) {
    // Each job holds a copy of held. Once every job has run and been dropped, its count falls back
    // to one.
    run->runOnSlot(i % 2, [&, i, held] {
      std::lock_guard<std::mutex> lock(m);
      ran.emplace_back(i, std::this_thread::get_id());
      cv.notify_all();
    });
  }
  {
    std::unique_lock<std::mutex> lock(m);
    // Waits up to ten seconds for all six jobs to record themselves.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return ran.size() == 6; }));
  }
  std::vector<int> slot0, slot1;
  std::set<std::thread::id> threads0, threads1;
  for (auto& [i, id] : ran) {
    (i % 2 ? slot1 : slot0).push_back(i);
    (i % 2 ? threads1 : threads0).insert(id);
  }
  EXPECT_EQ(slot0, (std::vector<int>{0, 2, 4}));
  EXPECT_EQ(slot1, (std::vector<int>{1, 3, 5}));
  ASSERT_EQ(threads0.size(), 1u);
  ASSERT_EQ(threads1.size(), 1u);
  EXPECT_NE(*threads0.begin(), *threads1.begin());
  EXPECT_NE(*threads0.begin(), std::this_thread::get_id());
  // Gives the slot threads about five seconds to let go of their finished jobs.
  for (int i = 0; i < 1000 && held.use_count() > 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(held.use_count(), 1) << "the jobs let go of what they held";
  run.reset();  // the idle threads end on their own
}

}  // namespace
}  // namespace zd
