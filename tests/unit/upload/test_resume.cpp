// The resume record "uploadSessions.ruf", abandoning a process and the cancel on the service.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "core/file_util.h"
#include "test_list_fixture.h"
#include "upload/upload_list_file.h"

namespace zd::test {
namespace {

std::string B(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s.push_back(static_cast<char>(b));
  return s;
}

// Fixture bytes of a record: a 3-segment file of which segments 0 and 2 were accepted.
std::string GoldenResumeRecord() {
  // The bytes pin the layout. The valid flag is at 0, DataCenter is int32 at 4, and DirId and
  // FileId are little-endian int64 at 8 and 16. A length-prefixed file name starts at 24, done
  // bytes run one per segment from 280, PartSize is int32 at 52712 and the length-prefixed login
  // is at 52716.
  std::string r(kResumeUploadSize, '\0');
  auto put = [&](size_t offset, const std::string& bytes) {
    r.replace(offset, bytes.size(), bytes);
  };
  put(0, B({1}));
  put(4, B({3, 0, 0, 0}));
  put(8, B({0x55, 0x44, 0x33, 0x22, 0x11, 0, 0, 0}));
  put(16, B({99, 0, 0, 0, 0, 0, 0, 0}));
  put(24, "\x06/f.bin");
  put(280, B({1, 0, 1}));
  put(52712, B({0, 0, 0x10, 0}));
  put(52716, "\x03u@x");
  return r;
}

void PrepareInFlightFile(ListFixture& f) {
  // Fills only the in-memory record, under the state lock; the file is written by later
  // UpdateResumeUploadFile calls.
  auto lock = f.state.lock();
  TResumeUpload& r = f.state.ResumeUpload;
  r.Valid = true;
  r.DataCenter = 3;
  r.DirId = 0x1122334455;
  r.FileId = 99;
  r.FileName = "/f.bin";
  r.PartSize = 0x100000;
  r.Login = "u@x";
}

TEST(ResumeRecord, SegmentsAcceptedRewriteTheWholeRecord) {
  ListFixture f;
  PrepareInFlightFile(f);
  // Each accepted segment writes its done mark and leaves the file holding the whole current
  // record, so marks 0 and 2 give the golden bytes.
  f.resume.UpdateResumeUploadFile(0);
  f.resume.UpdateResumeUploadFile(2);
  EXPECT_EQ(ReadFile(f.paths.ResumeSessionsFile), GoldenResumeRecord());

  f.state.ResumeUpload = TResumeUpload{};
  // Reading back after memory is cleared restores the record exactly, Valid included.
  f.resume.CheckForResume();
  TResumeUpload expected =
      DecodeResumeUpload(reinterpret_cast<const unsigned char*>(GoldenResumeRecord().data()));
  EXPECT_EQ(f.state.ResumeUpload, expected);
  EXPECT_TRUE(f.state.ResumeUpload.Valid);

  // Index -1 and kPartDoneCount lie outside the done marks. Neither changes the file, and each
  // adds one log line.
  f.resume.UpdateResumeUploadFile(-1);
  f.resume.UpdateResumeUploadFile(static_cast<int32_t>(kPartDoneCount));
  EXPECT_EQ(ReadFile(f.paths.ResumeSessionsFile), GoldenResumeRecord());
  EXPECT_EQ(f.logTexts().size(), 2u);
}

uint64_t InodeOf(const std::string& path) {
  struct stat st {};
  // Gives 0 when stat fails, so a deleted file differs from any file written later.
  return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_ino) : 0;
}

// A new done mark is written in place while the file is the one last written; anything else
// (another field changed, the file replaced, changed or deleted meanwhile) replaces it whole.
// Either way the file then holds exactly the record in memory.
TEST(ResumeRecord, DoneMarksAreWrittenInPlaceOnlyOverTheRecordLastWritten) {
  std::string otherFileId = GoldenResumeRecord();
  otherFileId[16] = 7;
  struct Case {
    const char* name;
    std::function<void(ListFixture&)> between;  // after the mark of segment 0
    bool inPlace;
    std::string expected;
  } cases[] = {
      {"only a mark", [](ListFixture&) {}, true, GoldenResumeRecord()},
      {"another field", [](ListFixture& f) { f.state.ResumeUpload.FileId = 7; }, false, otherFileId},
      {"file replaced",
       [](ListFixture& f) {
         WriteFileAtomically(f.paths.ResumeSessionsFile, std::string(kResumeUploadSize, 'z'),
                             Durability::ProgramCrashSafe);
       },
       false, GoldenResumeRecord()},
      {"file changed in place",
       [](ListFixture& f) {
         std::string bytes = ReadFile(f.paths.ResumeSessionsFile);
         bytes[100] = 'z';
         int fd = ::open(f.paths.ResumeSessionsFile.c_str(), O_WRONLY);
         ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
         const timespec times[2] = {{1000, 0}, {1000, 0}};  // surely another time stamp
         ::futimens(fd, times);
         ::close(fd);
       },
       false, GoldenResumeRecord()},
      {"file deleted", [](ListFixture& f) { std::remove(f.paths.ResumeSessionsFile.c_str()); },
       false, GoldenResumeRecord()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ListFixture f;
    PrepareInFlightFile(f);
    f.resume.UpdateResumeUploadFile(0);
    c.between(f);
    // The inode before the second mark tells an in-place write from a replacement. The in-place
    // change keeps the inode yet still forces a whole rewrite, so the writer checks more than the
    // inode.
    const uint64_t before = InodeOf(f.paths.ResumeSessionsFile);
    f.resume.UpdateResumeUploadFile(2);
    EXPECT_EQ(ReadFile(f.paths.ResumeSessionsFile), c.expected);
    if (c.inPlace)
      EXPECT_EQ(InodeOf(f.paths.ResumeSessionsFile), before);
    else
      EXPECT_NE(InodeOf(f.paths.ResumeSessionsFile), before);
    EXPECT_TRUE(f.logTexts().empty());
  }
}

TEST(ResumeRecord, CheckForResumeReadsOnlyAWholeUsableRecord) {
  std::string stored0 = GoldenResumeRecord();
  stored0[0] = 0;  // the stored flag does not matter
  std::string noSegmentSize = GoldenResumeRecord();
  noSegmentSize.replace(52712, 4, std::string(4, '\0'));
  struct Case {
    const char* name;
    bool exists;
    std::string bytes;
    bool valid;
    size_t logLines;
  } cases[] = {
      {"no file", false, "", false, 0},
      {"empty file", true, "", false, 0},
      {"one byte short", true, GoldenResumeRecord().substr(0, kResumeUploadSize - 1), false, 0},
      {"stored flag 0", true, stored0, true, 0},
      {"longer than a record", true, GoldenResumeRecord() + "xyz", true, 0},
      {"no segment size", true, noSegmentSize, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ListFixture f;
    // Valid is set beforehand, so each invalid case shows CheckForResume clearing it. A record
    // needs all kResumeUploadSize bytes and ignores the stored flag and any trailing bytes, while
    // a PartSize of 0 is refused with one log line.
    PrepareInFlightFile(f);
    if (c.exists) WriteFile(f.paths.ResumeSessionsFile, c.bytes);
    f.resume.CheckForResume();
    EXPECT_EQ(f.state.ResumeUpload.Valid, c.valid);
    if (c.valid) EXPECT_EQ(f.state.ResumeUpload.FileId, 99);
    EXPECT_EQ(f.logTexts().size(), c.logLines);
  }
}

// A list in the middle of a process: saved list, resume record, part files, done entries.
void PrepareUnfinished(ListFixture& f, bool validRecord) {
  // The list holds three rows, t and its files a and b. All are marked uploaded, and element 0
  // gets TargetFolderId 555 so the cancel's reset shows.
  std::string t = f.makeTree("t", {"a", "b"});
  f.list.AddPathsToUpload({t});
  {
    auto lock = f.state.lock();
    for (auto& e : f.state.arrayTItemToUpload) e.Uploaded = true;
    f.state.arrayTItemToUpload[0].TargetFolderId = 555;
  }
  f.resume.SetUploadUnfinished(true);
  UpdateUploadListFile(f.ctx);
  PrepareInFlightFile(f);
  f.resume.UpdateResumeUploadFile(0);
  // Valid changes only in memory after the record was written, so the resume file exists in both
  // variants.
  f.state.ResumeUpload.Valid = validRecord;
  // Part files, one of them hidden, lie in the incompleted folder for the cancel to clear or keep.
  WriteFile(f.paths.IncompletedFolder + "/part1", "x");
  WriteFile(f.paths.IncompletedFolder + "/.hidden", "x");
}

TEST(ResumeRecord, CancelResumeWithAValidRecord) {
  ListFixture f;
  PrepareUnfinished(f, true);
  f.resume.CancelResume();
  // Waiting for the cancel threads comes before reading the service calls.
  f.resume.WaitForCancelThreads();

  // A valid record cancels FileId 99 on the service. It also removes the resume file, every part
  // file (the hidden one too) and the saved list, and resets each row to idle with no progress or
  // target.
  EXPECT_EQ(f.service->cancelled(), std::vector<int64_t>{99});
  EXPECT_FALSE(f.state.ResumeUpload.Valid);
  EXPECT_FALSE(FileExists(f.paths.ResumeSessionsFile));
  EXPECT_TRUE(std::filesystem::is_empty(f.paths.IncompletedFolder));
  EXPECT_FALSE(FileExists(f.paths.UploadListFile));
  EXPECT_FALSE(f.state.UploadUnfinished);
  EXPECT_EQ(f.view.snapshot().uploadCaption, "Upload");
  for (const auto& e : f.state.arrayTItemToUpload) EXPECT_FALSE(e.Uploaded);
  EXPECT_EQ(f.state.arrayTItemToUpload[0].TargetFolderId, 0);
  for (const auto& row : f.view.snapshot().rows) EXPECT_EQ(row.State, EntryState::Idle);
}

TEST(ResumeRecord, CancelResumeWithoutAValidRecord) {
  ListFixture f;
  PrepareUnfinished(f, false);
  f.resume.CancelResume();
  f.resume.WaitForCancelThreads();

  // Without a valid record nothing is cancelled and the resume and part files stay, yet the saved
  // list and uploaded flags are still dropped.
  EXPECT_TRUE(f.service->cancelled().empty());
  EXPECT_TRUE(FileExists(f.paths.ResumeSessionsFile));
  EXPECT_TRUE(FileExists(f.paths.IncompletedFolder + "/part1"));
  EXPECT_FALSE(FileExists(f.paths.UploadListFile));
  EXPECT_FALSE(f.state.UploadUnfinished);
  for (const auto& e : f.state.arrayTItemToUpload) EXPECT_FALSE(e.Uploaded);
}

TEST(ResumeRecord, GuardAsksBeforeRemovingEntriesOfAnUnfinishedProcess) {
  const std::string question =
      "The last upload process was not completed. It will be impossible to resume uploading "
      "after that. \n\rWould you like to continue?";
  ListFixture f;
  PrepareUnfinished(f, false);
  // Answers are used in order: the two No answers refuse the removal and the clear, so the
  // unfinished state, the file and three rows remain.
  f.dialogs.answer(DialogResult::No);
  f.dialogs.answer(DialogResult::No);
  EXPECT_FALSE(f.list.DeleteItem({1}));
  EXPECT_FALSE(f.list.tbClearAllClick());
  EXPECT_TRUE(f.state.UploadUnfinished);
  EXPECT_TRUE(FileExists(f.paths.UploadListFile));
  EXPECT_EQ(f.view.snapshot().rows.size(), 3u);

  // A Yes lets the removal go ahead, and it also ends the unfinished state and deletes the saved
  // list.
  f.dialogs.answer(DialogResult::Yes);
  EXPECT_TRUE(f.list.DeleteItem({1}));
  EXPECT_FALSE(f.state.UploadUnfinished);
  EXPECT_FALSE(FileExists(f.paths.UploadListFile));
  EXPECT_EQ(f.view.snapshot().rows.size(), 2u);
  EXPECT_TRUE(f.list.tbClearAllClick());  // nothing unfinished any more: no question

  auto shown = f.dialogs.shown();
  ASSERT_EQ(shown.size(), 3u);
  for (const auto& d : shown) {
    EXPECT_EQ(d.caption, "Resume uploading");
    EXPECT_EQ(d.text, question);
    EXPECT_EQ(d.icon, DialogIcon::Question);
    EXPECT_EQ(d.buttons, DialogButtons::YesNo);
  }
}

TEST(CancelUploadFile, AttemptsAndTheNoFileAnswer) {
  struct Case {
    const char* name;
    std::vector<std::string> answers;
    size_t calls;
    std::vector<int64_t> sleeps;
  } cases[] = {
      {"accepted at once", {}, 1, {}},
      {"accepted at the third attempt", {"timeout", "HTTP 500"}, 3, {10000, 10000}},
      {"no such file ends the attempts", {"fault: uploadCancelFile no file 7"}, 1, {}},
      {"five failures", {"a", "b", "c", "d", "e", "f"}, 5, {10000, 10000, 10000, 10000}},
  };
  // Each failed attempt is logged with its number and answer, and a 10000 ms sleep on the fake
  // clock follows it when another attempt comes. Attempts stop on success, at once on the no-file
  // answer, or after five, leaving the sixth scripted answer unused.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ListFixture f;
    f.service->script(c.answers);
    // Calling Execute directly runs the attempts on this thread, so calls, sleeps and log can be
    // read right after.
    TCancelUploadFileThread(f.proxy, f.session, f.log, f.clock, 7).Execute();
    EXPECT_EQ(f.service->cancelled(), std::vector<int64_t>(c.calls, 7));
    EXPECT_EQ(f.clock.sleeps(), c.sleeps);
    auto log = f.logTexts();
    ASSERT_EQ(log.size(), std::min(c.answers.size(), c.calls));
    for (size_t i = 0; i < log.size(); ++i)
      EXPECT_EQ(log[i],
                "TCancelUploadFileThread.Execute (" + std::to_string(i + 1) + "): " + c.answers[i]);
  }
}

}  // namespace
}  // namespace zd::test
