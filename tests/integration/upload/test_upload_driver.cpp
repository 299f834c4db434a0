// The driver's walk over the list against the reference service: folders, registration of
// files by their segment count, failing service calls, names, summaries.
#include "upload_engine_fixture.h"

namespace zd::test {
namespace {

// Counts how often x occurs in v. The tests use it on the clock's recorded sleeps, which are in
// milliseconds, so Count(sleeps, 10000) finds the pauses of 10000 ms between attempts.
size_t Count(const std::vector<int64_t>& v, int64_t x) { return std::count(v.begin(), v.end(), x); }

// The first FastOptions argument sets 1000-byte segments. 1000 bytes is one segment, sent in a
// single post with no uploadStartFile or uploadFinishFile. 0 bytes is still registered and
// finished but never posted. 2500 bytes splits as 1000+1000+500, so it takes one registration, one
// finish and three posts.
TEST(UploadDriver, FilesAreRegisteredAndFinishedByTheirSegmentCount) {
  struct Case {
    const char* name;
    size_t size;
    int64_t starts, finishes, posts;
  } cases[] = {
      {"one segment: posted alone, never registered", 1000, 0, 0, 1},
      {"empty: registered and finished, nothing posted", 0, 1, 1, 0},
      {"three segments", 2500, 1, 1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RefService rs;
    TempDir dir;
    FakeClock clock;
    EngineRig rig(rs, dir.path(), clock, FastOptions(1000, 5));
    const std::string data = Pattern(c.size, 1);
    WriteFile(dir.file("in/f.bin"), data);
    UploadOutcome o = rig.upload({dir.file("in/f.bin")});
    EXPECT_EQ(rig.view.state(0), "Uploaded successfully");
    EXPECT_EQ(o.Summary, "Files have been uploaded successfully");
    EXPECT_EQ(Counter(rs, "soap.uploadStartFile"), c.starts);
    EXPECT_EQ(Counter(rs, "soap.uploadFinishFile"), c.finishes);
    EXPECT_EQ(Counter(rs, "upload.posts"), c.posts);
    // The stored copy must match the local bytes in every case, the empty file included.
    EXPECT_EQ(StoredFile(rs, "/f.bin"), data);
    EXPECT_FALSE(rig.state.UploadUnfinished) << "a completed process is not resumable";
    // After a completed run the saved list file is removed, in step with UploadUnfinished being
    // false.
    EXPECT_FALSE(FileExists(rig.paths.UploadListFile));
  }
}

// Folder names with spaces and accented letters are recreated byte for byte, and a name starting
// with a dot is sent like any other. plage.jpg at 2100 bytes also spans three segments.
TEST(UploadDriver, FolderTreeArrivesWithUtf8Names) {
  RefService rs;
  TempDir dir;
  FakeClock clock;
  EngineRig rig(rs, dir.path(), clock, FastOptions(1000, 3));
  WriteFile(dir.file("Fotos 2026/été/plage.jpg"), Pattern(2100, 2));
  WriteFile(dir.file("Fotos 2026/été/Ünïcödé.txt"), "u");
  WriteFile(dir.file("Fotos 2026/leer/.hidden"), "h");
  UploadOutcome o = rig.upload({dir.file("Fotos 2026")});
  EXPECT_EQ(o.UploadedCount, 3);
  EXPECT_EQ(StoredFile(rs, "/Fotos 2026/été/plage.jpg"), Pattern(2100, 2));
  EXPECT_EQ(StoredFile(rs, "/Fotos 2026/été/Ünïcödé.txt"), "u");
  EXPECT_EQ(StoredFile(rs, "/Fotos 2026/leer/.hidden"), "h");
}

TEST(UploadDriver, FolderThatCannotBeCreatedSendsItsContentsToTheTarget) {
  RefService rs;
  TempDir dir;
  FakeClock clock;
  EngineRig rig(rs, dir.path(), clock, FastOptions(1000, 3));
  WriteFile(dir.file("d/x.txt"), "x");
  // createNewFolder fails five times in a row, which uses up its attempts: five logged calls with
  // four pauses of 10000 ms between them.
  rs.admin("/admin/fail?op=createNewFolder&n=5&kind=fault");
  UploadOutcome o = rig.upload({dir.file("d")});
  // The folder entry is marked as failed, yet its file still uploads. It lands at the top of the
  // target as /x.txt instead of under /d.
  EXPECT_EQ(rig.view.state(0), "Creation failed");
  EXPECT_EQ(rig.view.state(1), "Uploaded successfully");
  EXPECT_EQ(StoredFile(rs, "/x.txt"), "x");
  EXPECT_EQ(CountPrefix(rig.logTexts(), "TUploadThread.Execute>createNewFolder ("), 5u);
  EXPECT_EQ(Count(clock.sleeps(), 10000), 4u);
  // Only the folder counts as failed; x.txt counts as uploaded.
  EXPECT_EQ(o.FailedCount, 1);
}

TEST(UploadDriver, RegistrationFailingFiveTimesBreaksTheProcessOff) {
  RefService rs;
  TempDir dir;
  FakeClock clock;
  EngineRig rig(rs, dir.path(), clock, FastOptions(1000, 3));
  WriteFile(dir.file("a.bin"), Pattern(2500, 3));
  WriteFile(dir.file("b.bin"), "b");
  // a.bin, at 2500 bytes, needs registration. Five http500 answers use up every attempt, so the
  // driver breaks off the whole process, not just this file.
  rs.admin("/admin/fail?op=uploadStartFile&n=5&kind=http500");
  UploadOutcome o = rig.upload({dir.file("a.bin"), dir.file("b.bin")});
  EXPECT_EQ(o.end, UploadOutcome::End::Error);
  auto lines = rig.logTexts();
  EXPECT_EQ(CountPrefix(lines, "TUploadThread.Execute>uploadStartFile ("), 5u);
  EXPECT_TRUE(rig.logged("TUploadThread.Execute: Cannot execute uploadStartFile."));
  EXPECT_EQ(Count(clock.sleeps(), 10000), 4u);
  EXPECT_EQ(rig.dialogTexts().back(),
            "Upload error: Uploading was interrupted by some errors. Please see logs for more "
            "details.");
  // b.bin keeps an empty state because the walk stops at the failed registration.
  EXPECT_EQ(rig.view.state(1), "") << "the rest of the list is not processed";
  EXPECT_EQ(Counter(rs, "upload.posts"), 0);
  // The process stays resumable while the list leaves upload mode, so the user can try again
  // later.
  EXPECT_TRUE(rig.state.UploadUnfinished);
  EXPECT_FALSE(rig.state.ListInUploadMode);
}

// One run per case over a single list entry, counting the service calls made before any data would
// be sent.
TEST(UploadDriver, Summaries) {
  struct Case {
    const char* name;
    bool folderOnly;
    bool alreadyUploaded;
    const char* summary;
    int64_t soapCalls;  // createNewFolder + uploadStartFile + createUploadSessionKey
  } cases[] = {
      {"folders only", true, false, "No files have been uploaded", 1},
      {"everything done in an earlier run", false, true, "Files have been uploaded successfully",
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RefService rs;
    TempDir dir;
    FakeClock clock;
    EngineRig rig(rs, dir.path(), clock, FastOptions(1000, 3));
    std::filesystem::create_directories(dir.file("empty"));
    WriteFile(dir.file("f.txt"), "f");
    // Only one entry is listed: either the empty folder or the one-byte file.
    rig.list.AddPathsToUpload({c.folderOnly ? dir.file("empty") : dir.file("f.txt")});
    // The entry is marked done under the state lock before the run, the way a restored list would
    // carry it. With it the driver makes no service call at all, not even createUploadSessionKey.
    if (c.alreadyUploaded) {
      auto lock = rig.state.lock();
      rig.state.arrayTItemToUpload[0].Uploaded = true;
    }
    ASSERT_TRUE(rig.start());
    UploadOutcome o = rig.finish();
    EXPECT_EQ(o.Summary, c.summary);
    EXPECT_EQ(Counter(rs, "soap.createNewFolder") + Counter(rs, "soap.uploadStartFile") +
                  Counter(rs, "soap.createUploadSessionKey"),
              c.soapCalls);
  }
}

}  // namespace
}  // namespace zd::test
