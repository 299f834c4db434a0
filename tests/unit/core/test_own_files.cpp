// The program's own files: never followed through a symlink put in their place, created for
// the user alone, and read with a size limit.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "core/event_log.h"
#include "core/file_util.h"
#include "core/options.h"
#include "support/fakes.h"

namespace zd {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 0777;
}

TEST(OwnFiles, SymlinkInPlaceOfAFileIsNeverFollowed) {
  struct Case {
    const char* name;
    const char* file;  // the program's file replaced by a symlink
    std::function<void(const std::string& dir, EventLog& log)> use;
  } cases[] = {
      {"errors.log appended", "errors.log",
       [](const std::string&, EventLog& log) { log.AddToLog("entry"); }},
      {"errors.log checked at start", "errors.log",
       [](const std::string&, EventLog& log) { log.ClearLogFile(true); }},
      {"default.dat read", "default.dat",
       [](const std::string& dir, EventLog& log) {
         TUserOptions o;
         GetUserOptions(o, dir + "/default.dat", log, [] { return std::nullopt; });
         EXPECT_EQ(o.SegmentSize, DefaultUserOptions().SegmentSize) << "defaults, not the target";
       }},
      {"default.dat saved", "default.dat",
       [](const std::string& dir, EventLog& log) {
         SaveUserOptions(DefaultUserOptions(), dir, dir + "/default.dat", log);
         EXPECT_FALSE(std::filesystem::is_symlink(dir + "/default.dat"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string target = dir.file("precious.txt");
    const std::string precious(kUserOptionsSize + kLogRecordSize, 'P');
    WriteFile(target, precious);
    std::filesystem::create_symlink(target, dir.file(c.file));
    EventLog log(dir.file("errors.log"));
    c.use(dir.path(), log);
    EXPECT_EQ(ReadFile(target), precious);
  }
}

TEST(OwnFiles, CreatedReadableByTheUserOnly) {
  TempDir dir;
  const ::mode_t old = ::umask(022);
  EventLog log(dir.file("errors.log"));
  log.AddToLog("entry");
  SaveUserOptions(DefaultUserOptions(), dir.file("data"), dir.file("data/default.dat"), log);
  WriteFileAtomically(dir.file("data/uploadList.str"), "x");
  ::umask(old);
  EXPECT_EQ(ModeOf(dir.file("errors.log")), 0600u);
  EXPECT_EQ(ModeOf(dir.file("data/default.dat")), 0600u);
  EXPECT_EQ(ModeOf(dir.file("data/uploadList.str")), 0600u);
  EXPECT_EQ(ModeOf(dir.file("data")), 0700u);
}

TEST(OwnFiles, ReadingStopsAtTheLimit) {
  TempDir dir;
  WriteFile(dir.file("f"), "");
  std::filesystem::resize_file(dir.file("f"), int64_t{1} << 30);  // sparse
  try {
    ReadWholeFile(dir.file("f"), 1000);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("is 1073741824 bytes, more than the 1000"),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(ReadFileHead(dir.file("f"), 10), std::string(10, '\0'));
  WriteFile(dir.file("g"), "abc");
  EXPECT_EQ(ReadWholeFile(dir.file("g"), 3), "abc");
}

}  // namespace
}  // namespace zd
