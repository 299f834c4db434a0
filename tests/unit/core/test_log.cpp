/*
 * Tests the event log's fixed-size record format, appending, recovery from a torn tail, concurrent
 * writers in threads and processes, and the daily clear. It also tests the paths derived from the
 * data folder and login. A FakeClock fixes the time so dates can be compared, and each test works
 * in its own temporary folder.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

#include "core/bytes.h"
#include "core/day_time.h"
#include "core/event_log.h"
#include "core/paths.h"
#include "support/fakes.h"

namespace zd {
namespace {

using test::FakeClock;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Encodes one record and returns its bytes as a string, so whole file images can be built by
// concatenation.
std::string Record(double date, const std::string& text) {
  auto r = EncodeLogRecord({date, text});
  return std::string(r.begin(), r.end());
}

// A record is 264 bytes: 8 bytes of date, one length byte, then a 255-byte text area padded with
// zeros.
TEST(EventLog, RecordBytesAtTheirOffsets) {
  // 45000.5 = 2023-03-15 12:00 local; a hand-made image of the record.
  std::string expected(264, '\0');
  const unsigned char dateBytes[8] = {0x00, 0x00, 0x00, 0x00, 0x10, 0xF9, 0xE5, 0x40};
  std::memcpy(expected.data(), dateBytes, 8);
  expected[8] = 3;
  expected.replace(9, 3, "abc");
  EXPECT_EQ(Record(45000.5, "abc"), expected);
  TLogRecord back = DecodeLogRecord(reinterpret_cast<const unsigned char*>(expected.data()));
  EXPECT_EQ(back.LogDate, 45000.5);
  EXPECT_EQ(back.LogText, "abc");
}

// 300 characters are cut to 255, the most one length byte can state. The date is the clock's time
// as a day number.
TEST(EventLog, AppendsLocalTimeAndCutsTextTo255) {
  TempDir dir;
  FakeClock clock;
  EventLog log(dir.file("errors.log"), &clock);
  log.AddToLog(std::string(300, 'x'));
  auto records = log.ReadAll();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].LogText, std::string(255, 'x'));
  EXPECT_NEAR(records[0].LogDate, ToDayTime(clock.now()), 1e-6);
}

// The 100 stray bytes after the first whole record are overwritten rather than kept: the new
// record starts at that boundary, so the file ends at exactly two records.
TEST(EventLog, TrailingPartialRecordIsOverwritten) {
  TempDir dir;
  std::string path = dir.file("errors.log");
  WriteFile(path, Record(45000.0, "first") + std::string(100, '\xEE'));
  EventLog log(path);
  log.AddToLog("second");
  std::string data = ReadFile(path);
  ASSERT_EQ(data.size(), 2 * kLogRecordSize);
  auto records = log.ReadAll();
  EXPECT_EQ(records[0].LogText, "first");
  EXPECT_EQ(records[1].LogText, "second");
}

// The log does not create the missing folder. The entry is dropped and no error escapes AddToLog.
TEST(EventLog, MissingFolderLosesTheEntrySilently) {
  TempDir dir;
  EventLog log(dir.file("absent/errors.log"));
  log.AddToLog("lost");
  EXPECT_FALSE(std::filesystem::exists(dir.file("absent")));
}

// Sixteen writers across two processes append 3200 records in all. Each text is a process tag
// followed by 100 + t copies of one letter, so a mixed record would show up as a wrong length or a
// stray letter.
TEST(EventLog, ManyThreadsAndTwoProcessesNeverInterleave) {
  TempDir dir;
  std::string path = dir.file("errors.log");
  constexpr int kThreads = 8, kPerThread = 200;
  auto writeAll = [&](char tag) {
    EventLog log(path);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i < kPerThread; ++i)
          log.AddToLog(std::string(1, tag) + std::string(100 + t, static_cast<char>('a' + t)));
      });
    for (auto& th : threads) th.join();
  };
  // The fork happens before this process starts any thread, so each process runs its own eight.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    writeAll('C');
    _exit(0);
  }
  writeAll('P');
  int status = 0;
  waitpid(child, &status, 0);
  EventLog log(path);
  auto records = log.ReadAll();
  // The exact size also shows that no record was lost or half written.
  ASSERT_EQ(ReadFile(path).size(), 2u * kThreads * kPerThread * kLogRecordSize);
  for (const auto& r : records) {
    ASSERT_GE(r.LogText.size(), 101u);
    char body = r.LogText[1];
    EXPECT_TRUE(r.LogText[0] == 'P' || r.LogText[0] == 'C');
    EXPECT_EQ(r.LogText.size(), 101u + static_cast<size_t>(body - 'a'));
    EXPECT_EQ(r.LogText.find_first_not_of(body, 1), std::string::npos);
  }
}

// ClearLogFile(true) removes the file only when its first record's date falls on an earlier day
// than the clock's. A first date that is not a number, is infinite, or is too large to be a day
// also counts as old. With no whole record, the file stays and a ClearLogFile entry is appended.
TEST(ClearLogFile, RemovesOnlyALogBegunOnAnEarlierDay) {
  FakeClock clock;
  double now = ToDayTime(clock.now());
  struct Case {
    const char* name;
    std::string content;
    bool removed;
    bool logged;
  } cases[] = {
      {"first record yesterday, later ones today",
       Record(now - 1, "old") + Record(now, "new"), true, false},
      {"first record today", Record(now, "today"), false, false},
      {"first record in the future", Record(now + 3, "future"), false, false},
      {"no whole record", std::string(100, 'x'), false, true},
      {"first date not a number", Record(std::nan(""), "nan") + Record(now, "new"), true, false},
      {"first date infinite", Record(-HUGE_VAL, "inf"), true, false},
      {"first date beyond any integer", Record(1e300, "huge"), true, false},
  };
  for (const auto& c : cases) {
    TempDir dir;
    std::string path = dir.file("errors.log");
    WriteFile(path, c.content);
    EventLog log(path, &clock);
    log.ClearLogFile(true);
    if (c.removed) {
      EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
      continue;
    }
    auto records = log.ReadAll();
    bool hasClearEntry = !records.empty() && records.back().LogText.rfind("ClearLogFile: ", 0) == 0;
    EXPECT_EQ(hasClearEntry, c.logged) << c.name;
  }
  TempDir dir;
  WriteFile(dir.file("errors.log"), Record(now, "x"));
  EventLog log(dir.file("errors.log"), &clock);
  // With false, the file is removed whatever its first date.
  log.ClearLogFile(false);
  EXPECT_FALSE(std::filesystem::exists(dir.file("errors.log")));
}

// The options and log files sit in a fixed folder under the given base. SetUserPaths adds a
// per-login folder holding the upload state files and creates that folder on disk.
TEST(Paths, DataFolderAndUserPaths) {
  TempDir dir;
  AppPaths p = MakeAppPaths(dir.path());
  EXPECT_EQ(p.DataFolder, dir.path() + "/Drennix Zoroduzo");
  EXPECT_EQ(p.OptionsFile, p.DataFolder + "/default.dat");
  EXPECT_EQ(p.LogFile, p.DataFolder + "/errors.log");
  SetUserPaths(p, "User@Example.com");
  EXPECT_EQ(p.UserFolder, p.DataFolder + "/User@Example.com");
  EXPECT_EQ(p.ResumeSessionsFile, p.UserFolder + "/uploadSessions.ruf");
  EXPECT_EQ(p.UploadListFile, p.UserFolder + "/uploadList.str");
  EXPECT_EQ(p.IncompletedFolder, p.UserFolder + "/incompleted");
  EXPECT_TRUE(std::filesystem::is_directory(p.UserFolder));
}

// Plain logins are kept as they are. The names ., .., and any login with '/', NUL or a leading '~'
// get a '~' prefix and percent-escapes, so the ../escape login still lands directly inside the
// data folder.
TEST(Paths, UnsafeLoginsStayInsideTheDataFolder) {
  struct Case {
    std::string login, folder;
  } cases[] = {
      {"plain@example.com", "plain@example.com"},
      {"Mixed Case+tag@x.org", "Mixed Case+tag@x.org"},
      {"../../etc", "~..%2F..%2Fetc"},
      {"..", "~.."},
      {".", "~."},
      {"a/b", "~a%2Fb"},
      {std::string("a\0b", 3), "~a%00b"},
      {"", "~"},
      {"~x", "~%7Ex"},
  };
  for (const auto& c : cases) EXPECT_EQ(UserFolderName(c.login), c.folder) << c.login;
  TempDir dir;
  AppPaths p = MakeAppPaths(dir.path());
  SetUserPaths(p, "../escape");
  EXPECT_EQ(std::filesystem::path(p.UserFolder).parent_path().string(), p.DataFolder);
  EXPECT_TRUE(std::filesystem::is_directory(p.UserFolder));
}

}  // namespace
}  // namespace zd
