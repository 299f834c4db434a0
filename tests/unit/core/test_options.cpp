/*
 * Tests the user options file: the fixed 1324-byte record and its field offsets, loading defaults
 * when the file is missing, short or unreadable, and saving with folder creation. It also covers
 * reading the system proxy list from a callback or the http_proxy variable. Failures are checked
 * through the event log, read back with LogOf.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/bytes.h"
#include "core/event_log.h"
#include "core/options.h"
#include "support/fakes.h"

namespace zd {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Any exception from ReadAll counts as an empty log, so a test can check that nothing was logged
// without caring whether a log file exists.
std::vector<TLogRecord> LogOf(const TempDir& dir) {
  EventLog log(dir.file("errors.log"));
  try {
    return log.ReadAll();
  } catch (...) {
    return {};
  }
}

// A default.dat made by hand at the record's offsets.
std::string HandMadeOptions() {
  // Strings take a length byte and up to 255 characters, integers are 32-bit little-endian (put32
  // writes the low byte first), and flags are single bytes.
  std::string b(1324, '\0');
  auto put32 = [&](size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[off + i] = static_cast<char>(v >> (8 * i));
  };
  auto putStr = [&](size_t off, const std::string& s) {
    b[off] = static_cast<char>(s.size());
    b.replace(off + 1, s.size(), s);
  };
  b[0] = 1;
  putStr(1, "user@example.com");
  // Login at 1 and password at 257 each span 256 bytes, so the texts end at 513 and the integers
  // start at 516.
  putStr(257, "md5:0123456789ABCDEF0123456789ABCDEF");
  b[513] = 'x';  // padding is kept as read
  put32(516, 1048576);
  put32(520, 3);
  b[524] = 1;
  put32(528, 128);
  b[532] = 1;
  b[533] = 0;
  // The proxy server string spans 534 to 789, padding follows, and the port starts at 792.
  putStr(534, "proxy.local");
  put32(792, 3128);
  putStr(796, "puser");
  putStr(1052, "ppass");
  b[1308] = 1;
  put32(1312, 7);
  put32(1316, 2);
  b[1320] = 1;
  return b;
}

// Decoding and then encoding gives back the exact image, padding byte included, so the decoded
// record must carry its padding.
TEST(UserOptions, DecodesAndEncodesTheRecordAtItsOffsets) {
  std::string image = HandMadeOptions();
  TUserOptions o = DecodeUserOptions(reinterpret_cast<const unsigned char*>(image.data()));
  EXPECT_TRUE(o.RememberMe);
  EXPECT_EQ(o.SavedLogin, "user@example.com");
  EXPECT_EQ(o.SavedPassword, "md5:0123456789ABCDEF0123456789ABCDEF");
  EXPECT_EQ(o.SegmentSize, 1048576);
  EXPECT_EQ(o.MaxThreads, 3);
  EXPECT_TRUE(o.LimitUploadSpeed);
  EXPECT_EQ(o.UploadSpeedLimit, 128);
  EXPECT_TRUE(o.UseProxy);
  EXPECT_FALSE(o.UseIESettings);
  EXPECT_EQ(o.ProxyServer, "proxy.local");
  EXPECT_EQ(o.ProxyPort, 3128);
  EXPECT_EQ(o.ProxyUser, "puser");
  EXPECT_EQ(o.ProxyPassword, "ppass");
  EXPECT_TRUE(o.Authenticate);
  EXPECT_EQ(o.RetriesNumber, 7);
  EXPECT_EQ(o.RetryDelay, 2);
  EXPECT_TRUE(o.AlwaysRetry);
  auto again = EncodeUserOptions(o);
  EXPECT_EQ(std::string(again.begin(), again.end()), image);
}

// A missing file, an empty file, or a 1000-byte file shorter than a record each give the defaults
// and log nothing. Setting SegmentSize to 1 first shows that the defaults overwrite what was
// there.
TEST(UserOptions, DefaultsForMissingEmptyOrShortFilesWithNothingLogged) {
  for (const char* content : {"<missing>", "", "short"}) {
    TempDir dir;
    std::string path = dir.file("default.dat");
    if (std::string(content) != "<missing>") WriteFile(path, std::string(content) == "short" ? std::string(1000, 'z') : "");
    EventLog log(dir.file("errors.log"));
    TUserOptions o;
    o.SegmentSize = 1;
    // The callback stands for the system proxy list; nullopt means a direct connection.
    GetUserOptions(o, path, log, [] { return std::nullopt; });
    EXPECT_EQ(o.SegmentSize, 102400) << content;
    EXPECT_EQ(o.MaxThreads, 5);
    EXPECT_EQ(o.UploadSpeedLimit, 64);
    EXPECT_FALSE(o.LimitUploadSpeed);
    EXPECT_EQ(o.RetriesNumber, 10);
    EXPECT_EQ(o.RetryDelay, 10);
    EXPECT_FALSE(o.UseProxy);
    EXPECT_FALSE(o.RememberMe);
    EXPECT_TRUE(LogOf(dir).empty()) << content;
  }
}

// Only the first 1324 bytes are read. Saving writes a single record, dropping the 500 trailing
// bytes.
TEST(UserOptions, LongerFileGivesFirstRecordAndSaveWritesExactlyOne) {
  TempDir dir;
  std::string path = dir.file("default.dat");
  WriteFile(path, HandMadeOptions() + std::string(500, '\x7f'));
  EventLog log(dir.file("errors.log"));
  TUserOptions o;
  GetUserOptions(o, path, log, [] { return std::nullopt; });
  EXPECT_EQ(o.SavedLogin, "user@example.com");
  SaveUserOptions(o, dir.path(), path, log);
  EXPECT_EQ(ReadFile(path), HandMadeOptions());
}

// Opening a folder as the file fails, which is logged once with the GetUserOptions prefix while
// the defaults still apply.
TEST(UserOptions, UnreadableFileIsLoggedAndGivesDefaults) {
  // A folder in the file's place cannot be read, whoever runs the test.
  TempDir dir;
  std::string path = dir.file("default.dat");
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
  EventLog log(dir.file("errors.log"));
  TUserOptions o;
  GetUserOptions(o, path, log, [] { return std::nullopt; });
  EXPECT_EQ(o.SegmentSize, 102400);
  auto records = LogOf(dir);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].LogText.rfind("GetUserOptions: ", 0), 0u) << records[0].LogText;
}

// SaveUserOptions creates the whole missing folder chain. The first save logs nothing, as the
// single log record afterwards shows.
TEST(UserOptions, SaveCreatesTheDataFolderAndLogsFailures) {
  TempDir dir;
  // The data home itself may be missing on a new account.
  std::string data = dir.file(".local/share/Drennix Zoroduzo");
  EventLog log(dir.file("errors.log"));
  TUserOptions o = DefaultUserOptions();
  SaveUserOptions(o, data, data + "/default.dat", log);
  EXPECT_EQ(ReadFile(data + "/default.dat").size(), kUserOptionsSize);
  // A file standing where a folder should be: the save fails and says so.
  WriteFile(dir.file("blocker"), "x");
  // blocker is a file, so the folder cannot be made and one SaveUserOptions entry is logged.
  SaveUserOptions(o, dir.file("blocker/sub"), dir.file("blocker/sub/default.dat"), log);
  auto records = LogOf(dir);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].LogText.rfind("SaveUserOptions: ", 0), 0u);
}

struct ProxyCase {
  const char* name;
  std::optional<std::string> list;
  std::string server;
  int port;
  bool logged;
};

// From a semicolon list the http= entry is taken, or a single entry without '=' serves every
// protocol. The port is the digits after ':' up to a blank. No usable entry or no port clears
// server and port quietly. A port with a non-digit, or nothing after ':', clears them and logs.
// The old values are replaced in every case.
TEST(SetIEProxy, ParsesTheSystemProxyList) {
  const ProxyCase cases[] = {
      {"http entry of a list", "http=proxy1:8080;https=proxy2:8443", "proxy1", 8080, false},
      {"one proxy for all", "proxy:3128", "proxy", 3128, false},
      {"only other protocols", "https=proxy2:8443;ftp=proxy3:21", "", 0, false},
      {"no port", "proxy", "", 0, false},
      {"bad port", "proxy:80a", "", 0, true},
      {"port up to a blank", "proxy:8080 extra", "proxy", 8080, false},
      {"http entry after others", "ftp=f:21;http=h:81", "h", 81, false},
      {"socks only", "socks=s:1080", "", 0, false},
      {"direct connection", std::nullopt, "", 0, false},
      {"empty list", "", "", 0, false},
      {"empty port", "proxy:", "", 0, true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    EventLog log(dir.file("errors.log"));
    TUserOptions o;
    o.ProxyServer = "old";
    o.ProxyPort = 1;
    SetIEProxy(o, log, [&] { return c.list; });
    EXPECT_EQ(o.ProxyServer, c.server) << c.name;
    EXPECT_EQ(o.ProxyPort, c.port) << c.name;
    auto records = LogOf(dir);
    EXPECT_EQ(!records.empty(), c.logged) << c.name;
    if (c.logged) {
      EXPECT_EQ(records[0].LogText.rfind("SetIEProxy: ", 0), 0u) << c.name;
    }
  }
}

// The http_proxy value loses its scheme, credentials and trailing path, leaving host and port; an
// empty value means no list. The test changes the process environment and unsets the variable at
// the end.
TEST(SetIEProxy, EnvironmentValueBecomesTheListString) {
  struct Env {
    const char* value;
    std::optional<std::string> list;
  } cases[] = {
      {"http://user:pw@proxy.example:3128/", "proxy.example:3128"},
      {"proxy:8080", "proxy:8080"},
      {"http://proxy", "proxy"},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    ::setenv("http_proxy", c.value, 1);
    EXPECT_EQ(ProxyListFromEnvironment(), c.list) << c.value;
  }
  ::unsetenv("http_proxy");
}

// With UseProxy and UseIESettings stored and the callback reporting a direct connection, loading
// clears server and port in memory but leaves the file unchanged.
TEST(SetIEProxy, StartupWithDirectConnectionClearsServerInMemoryOnly) {
  TempDir dir;
  TUserOptions stored = DefaultUserOptions();
  stored.UseProxy = stored.UseIESettings = true;
  stored.ProxyServer = "kept";
  stored.ProxyPort = 81;
  EventLog log(dir.file("errors.log"));
  SaveUserOptions(stored, dir.path(), dir.file("default.dat"), log);
  std::string before = ReadFile(dir.file("default.dat"));
  TUserOptions o;
  GetUserOptions(o, dir.file("default.dat"), log, [] { return std::nullopt; });
  EXPECT_EQ(o.ProxyServer, "");
  EXPECT_EQ(o.ProxyPort, 0);
  EXPECT_EQ(ReadFile(dir.file("default.dat")), before);
}

}  // namespace
}  // namespace zd
