// The upload process against the reference service with injected faults: refused segments,
// connection errors, a stop and a resume (also of a file changed in between), entries gone
// from the disk, and random drops.
#include <condition_variable>

#include "upload_engine_fixture.h"

namespace zd::test {
namespace {

// With 1000-byte segments a.bin spans three segments and b.bin two. Five refusals are queued on
// the service, and they fall on a.bin's posts.
TEST(UploadReliability, SegmentRefusedFiveTimesFailsThatFileOnly) {
  RefService rs;
  TempDir dir;
  FakeClock clock;
  EngineRig rig(rs, dir.path(), clock, FastOptions(1000, 1));
  const std::string a = Pattern(2500, 1), b = Pattern(1800, 2);
  WriteFile(dir.file("in/a.bin"), a);
  WriteFile(dir.file("in/b.bin"), b);
  rs.admin("/admin/upload-fail?n=5&kind=refuse");

  UploadOutcome o = rig.upload({dir.file("in/a.bin"), dir.file("in/b.bin")});

  EXPECT_EQ(rig.view.state(0), "Upload failed");
  EXPECT_EQ(rig.view.state(1), "Uploaded successfully");
  auto lines = rig.logTexts();
  // Each of the five refused posts is logged once, numbered 1 to 5 in the log prefix.
  for (int post = 1; post <= 5; ++post)
    EXPECT_EQ(CountPrefix(lines, "TPartUploadThread.Execute (" + std::to_string(post) +
                                     "): (File segment upload failed, fileID: "),
              1u)
        << post;
  const auto sleeps = clock.sleeps();
  EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 1000), 0)
      << "refused posts are repeated without the retry delay";
  EXPECT_EQ(o.end, UploadOutcome::End::Completed);
  EXPECT_EQ(o.FailedCount, 1);
  EXPECT_EQ(rig.dialogTexts().back(),
            "Upload completed: Not all files have been uploaded successfully.\n\rPlease see logs "
            "for more details.");
  EXPECT_EQ(StoredFile(rs, "/b.bin"), b);
  // a.bin is never stored. Its registration is cancelled on the service, and its part files are
  // removed locally, leaving the part folder empty.
  EXPECT_EQ(StoredFile(rs, "/a.bin"), std::nullopt);
  EXPECT_EQ(Counter(rs, "soap.uploadCancelFile"), 1) << "the failed file is dropped on the service";
  EXPECT_TRUE(std::filesystem::is_empty(rig.paths.IncompletedFolder));
}

// Every post is dropped (n=100000), so the attempts run out and the process is aborted instead of
// failing single files. RetryDelay 5 shows up as sleeps of 5000 ms.
TEST(UploadReliability, ConnectionErrorsUntilTheAttemptsRunOutStopTheProcessResumably) {
  RefService rs;
  TempDir dir;
  FakeClock clock;
  TUserOptions opts = FastOptions(1000, 2);
  opts.RetryDelay = 5;
  const std::string a = Pattern(2500, 3), b = Pattern(700, 4);
  WriteFile(dir.file("in/a.bin"), a);
  WriteFile(dir.file("in/b.bin"), b);
  {
    // The first rig lives in its own scope, so it is gone before a second rig is built over the
    // same folder and clock.
    EngineRig rig(rs, dir.path(), clock, opts);
    rs.admin("/admin/upload-fail?n=100000&kind=drop");
    UploadOutcome o = rig.upload({dir.file("in/a.bin"), dir.file("in/b.bin")});

    EXPECT_EQ(o.end, UploadOutcome::End::Aborted);
    EXPECT_TRUE(rig.logged("Number of retries has run up to the maximum. Uploading stopped."));
    EXPECT_EQ(rig.dialogTexts().back(),
              "Upload error: Uploading was interrupted by some errors. Please see logs for more "
              "details.");
    EXPECT_EQ(rig.view.state(0), "Upload failed");
    EXPECT_EQ(rig.view.state(1), "") << "the rest of the list is left for later";
    const auto sleeps = clock.sleeps();
    EXPECT_GE(std::count(sleeps.begin(), sleeps.end(), 5000), 2);
    EXPECT_TRUE(rig.state.UploadUnfinished);
    // The list file is kept on disk; it is what the second rig restores.
    EXPECT_TRUE(FileExists(rig.paths.UploadListFile));
  }
  // With the faults cleared, the restored list finishes both files intact.
  rs.admin("/admin/reset-faults");
  EngineRig again(rs, dir.path(), clock, opts);
  again.restore();
  ASSERT_TRUE(again.start());
  EXPECT_EQ(again.finish().end, UploadOutcome::End::Completed);
  EXPECT_EQ(StoredFile(rs, "/a.bin"), a);
  EXPECT_EQ(StoredFile(rs, "/b.bin"), b);
  EXPECT_FALSE(again.state.UploadUnfinished);
}

// A clock whose waits last until they are cancelled, so a worker that failed once stays in
// its retry delay until the test stops the process.
class StallingClock final : public Clock {
 public:
  // Wall time and the monotonic counter come from the real clock; only sleeping stalls.
  std::chrono::system_clock::time_point now() override { return std::chrono::system_clock::now(); }
  int64_t monotonicMs() override { return real_.monotonicMs(); }
  // Records the requested length and wakes waitForSleep. Without a token it returns true at once.
  // With a token it blocks until the token fires or an hour passes, and then reports false either
  // way.
  bool sleep(std::chrono::milliseconds ms, CancelToken* token) override {
    {
      std::lock_guard<std::mutex> l(m_);
      slept_.push_back(ms.count());
    }
    cv_.notify_all();
    if (!token) return true;
    token->waitFor(std::chrono::hours(1));
    return false;
  }
  // Blocks until some sleep of exactly ms has been recorded. The predicate reads slept_ under m_,
  // so a notification sent before the wait begins is not lost.
  void waitForSleep(int64_t ms) {
    std::unique_lock<std::mutex> l(m_);
    cv_.wait(l, [&] { return std::count(slept_.begin(), slept_.end(), ms) > 0; });
  }

 private:
  SystemClock real_;
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<int64_t> slept_;
};

// A 6000-byte file in 1000-byte segments is six segments. RetryDelay 7 makes the retry sleep 7000
// ms, which is the sleep the test waits for before stopping.
TEST(UploadReliability, StopInTheMiddleThenResume) {
  struct Case {
    const char* name;
    bool changeFile;        // the local file's bytes change between stop and resume
    int32_t resumeSegment;  // segment option when resuming
  } cases[] = {
      {"resumed as it was", false, 1000},
      {"resumed with another segment option", false, 4096},
      {"file changed on disk meanwhile", true, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RefService rs;
    TempDir dir;
    const std::string file = dir.file("in/a.bin");
    const std::string data = Pattern(6000, 5);
    WriteFile(file, data);
    TUserOptions opts = FastOptions(1000, 1);
    opts.RetryDelay = 7;
    {
      StallingClock stalling;
      EngineRig rig(rs, dir.path(), stalling, opts);
      rs.admin("/admin/upload-fail?n=1&kind=http500&first=3000");
      rig.list.AddPathsToUpload({file});
      ASSERT_TRUE(rig.start());
      stalling.waitForSleep(7000);  // segments 0-2 accepted, segment 3 waits to retry
      // Stop is called on the UI thread through runSync while the worker hangs in its stalling
      // retry sleep.
      rig.ui.runSync([&] { rig.engine.Stop(); });
      UploadOutcome o = rig.finish();

      EXPECT_EQ(o.end, UploadOutcome::End::Stopped);
      EXPECT_FALSE(rig.state.UploadRunning);
      EXPECT_FALSE(rig.state.ListInUploadMode);
      EXPECT_TRUE(rig.state.UploadUnfinished);
      std::string record = ReadWholeFile(rig.paths.ResumeSessionsFile);
      EXPECT_EQ(record.substr(280, 6), std::string("\1\1\1\0\0\0", 6));
      EXPECT_TRUE(FileExists(rig.paths.IncompletedFolder + "/a.bin.part3"))
          << "the stop leaves the part files alone";
      // Every leftover must have an extension starting with .part; for a.bin.part3 the extension
      // is .part3, so rfind(".part", 0) is 0.
      for (const auto& f : std::filesystem::directory_iterator(rig.paths.IncompletedFolder))
        EXPECT_EQ(f.path().extension().string().rfind(".part", 0), 0u)
            << f.path() << ": only part files stay, no spare";
      EXPECT_TRUE(rig.dialogTexts().empty()) << "a stop shows no summary";
    }
    std::string expected = data;
    // The changed file keeps the same 6000-byte size but holds other bytes.
    if (c.changeFile) {
      expected = Pattern(6000, 6);
      WriteFile(file, expected);
    }
    FakeClock clock;
    // A segment option other than the saved 1000 is meant to be overridden on resume.
    opts.SegmentSize = c.resumeSegment;
    EngineRig rig(rs, dir.path(), clock, opts);
    rig.restore();
    const int64_t postsBefore = Counter(rs, "upload.posts");
    ASSERT_TRUE(rig.start());
    rig.finish();

    // Even with 4096 set, the resume uses 1000-byte segments again, so only the three segments
    // past the accepted 3000 bytes are posted.
    EXPECT_EQ(Counter(rs, "upload.posts") - postsBefore, 3) << "only segments 3, 4, 5";
    EXPECT_EQ(Counter(rs, "soap.uploadStartedFileExists"), 1);
    // When the option differed, the user is told, and the options file is rewritten with the old
    // 1000.
    if (c.resumeSegment != 1000) {
      EXPECT_EQ(rig.dialogTexts().front(),
                "Segment size reset: Size of file segment was changed to previous value to "
                "resume upload.");
      TUserOptions saved;
      GetUserOptions(saved, rig.paths.OptionsFile, rig.log, [] { return std::nullopt; });
      EXPECT_EQ(saved.SegmentSize, 1000);
    }
    // Unchanged bytes complete normally; the remaining steps apply only to the changed file.
    if (!c.changeFile) {
      EXPECT_EQ(rig.view.state(0), "Uploaded successfully");
      EXPECT_EQ(StoredFile(rs, "/a.bin"), data);
      continue;
    }
    // Old and new bytes mixed: the digest of the local file does not match, the service
    // refuses to finish it, and the next resume sends the new file whole.
    EXPECT_EQ(rig.view.state(0), "Upload failed");
    EXPECT_EQ(StoredFile(rs, "/a.bin"), std::nullopt);
    // The failed file keeps the process unfinished, so a second start is possible.
    ASSERT_TRUE(rig.state.UploadUnfinished);
    ASSERT_TRUE(rig.start());
    rig.finish();
    EXPECT_EQ(rig.view.state(0), "Uploaded successfully");
    EXPECT_EQ(StoredFile(rs, "/a.bin"), expected);
  }
}

// The list is built first and the entries are deleted afterwards, so the run meets paths that
// vanished after they were listed.
TEST(UploadReliability, EntriesGoneFromTheDiskArePassedOverKeepingTheTree) {
  RefService rs;
  TempDir dir;
  FakeClock clock;
  EngineRig rig(rs, dir.path(), clock, FastOptions(1000, 2));
  WriteFile(dir.file("t/a/q.txt"), "q");
  WriteFile(dir.file("t/b/z.txt"), "zz");
  WriteFile(dir.file("t/y.txt"), "yyy");
  WriteFile(dir.file("gone.txt"), "g");
  WriteFile(dir.file("last.txt"), Pattern(1500, 7));
  rig.list.AddPathsToUpload({dir.file("t"), dir.file("gone.txt"), dir.file("last.txt")});
  std::filesystem::remove_all(dir.file("t/a"));
  std::filesystem::remove(dir.file("gone.txt"));

  ASSERT_TRUE(rig.start());
  UploadOutcome o = rig.finish();

  // z.txt still reaches /t/b even though its sibling folder a was skipped.
  EXPECT_EQ(StoredFile(rs, "/t/b/z.txt"), "zz") << "folder numbers stay aligned";
  EXPECT_EQ(StoredFile(rs, "/t/y.txt"), "yyy");
  EXPECT_EQ(StoredFile(rs, "/last.txt"), Pattern(1500, 7));
  // Missing entries are the folder t/a, its q.txt and gone.txt: 3. Uploaded are z.txt, y.txt and
  // last.txt: also 3.
  EXPECT_EQ(o.MissingCount, 3);  // folder a, its file, gone.txt
  {
    // The list is read and encoded under the state lock so no worker changes it in between.
    auto lock = rig.state.lock();
    EXPECT_EQ(ReadWholeFile(rig.paths.UploadListFile),
              EncodeUploadList(rig.state.arrayTItemToUpload))
        << "the entries saved one by one make the same file as a whole save";
  }
  EXPECT_EQ(o.UploadedCount, 3);
  EXPECT_EQ(rig.dialogTexts().back(),
            "Upload completed: Not all files have been uploaded successfully.\n\rPlease see logs "
            "for more details.");
}

// Fifty files of i*97 % 4200 bytes (0 for i=0, 97 for i=1, 553 for i=49) go through seeded random
// drops with two retries and no delay between them.
TEST(UploadReliability, RandomDropsNeverReportAFileThatIsNotIntact) {
  RefService rs;
  TempDir dir;
  FakeClock clock;
  TUserOptions opts = FastOptions(1000, 3);
  opts.RetriesNumber = 2;
  opts.RetryDelay = 0;
  EngineRig rig(rs, dir.path(), clock, opts);
  std::vector<std::string> files, data;
  for (int i = 0; i < 50; ++i) {
    data.push_back(Pattern(static_cast<size_t>(i * 97 % 4200), 100 + i));
    files.push_back(dir.file("in/f" + std::to_string(i) + ".bin"));
    WriteFile(files.back(), data.back());
  }
  rs.admin("/admin/chaos?rate=0.35&seed=11&scope=all");
  rig.upload(files);
  // The drops are switched off before checking, so the later resume and reads are not disturbed.
  rs.admin("/admin/chaos?rate=0");

  int succeeded = 0;
  for (int i = 0; i < 50; ++i) {
    SCOPED_TRACE(files[i]);
    // Each file shown as successful must be stored byte for byte; no claim is made about the
    // others yet.
    if (rig.view.state(i) == "Uploaded successfully") {
      ++succeeded;
      EXPECT_EQ(StoredFile(rs, "/f" + std::to_string(i) + ".bin"), data[i]);
    }
  }
  EXPECT_GT(succeeded, 0);
  EXPECT_LT(succeeded, 50) << "the drops should have cost something";
  // More posts than accepted segments shows that drops really hit segment posts.
  EXPECT_GT(Counter(rs, "upload.posts"), Counter(rs, "upload.accepted"));
  // Whatever was left unfinished completes intact once the line is quiet again.
  if (rig.state.UploadUnfinished) {
    ASSERT_TRUE(rig.start());
    rig.finish();
  }
  for (int i = 0; i < 50; ++i)
    EXPECT_EQ(StoredFile(rs, "/f" + std::to_string(i) + ".bin"), data[i]) << files[i];
}

}  // namespace
}  // namespace zd::test

namespace zd::test {
namespace {

// A resume record with segment 0 marked accepted for `file`, which the service knows as a
// half-uploaded file of `startedSize` bytes; the saved list holds the one file entry.
int64_t LeaveHalfUploadedFile(EngineRig& rig, const std::string& file, int64_t startedSize) {
  // Registers a.bin with the service in the current folder, so a half-uploaded copy of startedSize
  // bytes exists there.
  const int64_t top = rig.limits.CurrentFolderId;
  const int64_t id = rig.proxy.get()->uploadStartFile(kDemoLogin, rig.session.UserPassword(), top,
                                                      "a.bin", startedSize);
  rig.list.AddPathsToUpload({file});
  // The list is marked unfinished and saved before the resume record is filled, as after an
  // interrupted run.
  rig.resume.SetUploadUnfinished(true);
  UpdateUploadListFile(rig.ctx);
  {
    // The record is filled under the state lock; PartSize 1000 matches the segment option the rigs
    // use.
    auto lock = rig.state.lock();
    auto& r = rig.state.ResumeUpload;
    r.Valid = true;
    r.FileId = id;
    r.FileName = file;
    r.DirId = top;
    r.DataCenter = 1;
    r.PartSize = 1000;
  }
  rig.resume.UpdateResumeUploadFile(0);
  return id;
}

// The first rig leaves a resume record for a 6000-byte file. The file then shrinks to 500 bytes,
// one segment, and every post is refused.
TEST(UploadEvidence, FileShrunkToOneRefusedSegmentIsNotReportedUploaded) {
  RefService rs;
  TempDir dir;
  FakeClock clock;
  const std::string file = dir.file("in/a.bin");
  WriteFile(file, Pattern(6000, 8));
  int64_t halfCopy;
  {
    EngineRig first(rs, dir.path(), clock, FastOptions(1000, 1));
    halfCopy = LeaveHalfUploadedFile(first, file, 6000);
  }
  WriteFile(file, Pattern(500, 9));  // now one segment
  rs.admin("/admin/upload-fail?n=1000&kind=refuse");
  EngineRig rig(rs, dir.path(), clock, FastOptions(1000, 1));
  rig.restore();
  ASSERT_TRUE(rig.start());
  UploadOutcome o = rig.finish();

  EXPECT_EQ(rig.view.state(0), "Upload failed");
  EXPECT_EQ(o.UploadedCount, 0);
  EXPECT_EQ(o.FailedCount, 1);
  EXPECT_EQ(StoredFile(rs, "/a.bin"), std::nullopt);
  // A failed file keeps the process unfinished and its list file on disk.
  EXPECT_TRUE(rig.state.UploadUnfinished) << "the saved list stays for another try";
  EXPECT_TRUE(FileExists(rig.paths.UploadListFile));
  EXPECT_FALSE(rig.proxy.get()->uploadStartedFileExists(kDemoLogin, rig.session.UserPassword(),
                                                        halfCopy))
      << "the half-uploaded copy that can no longer be completed is cancelled";
}

// Either the record names a file other than the one being uploaded, or the file has shrunk to 700
// bytes, a single segment. Each way the record cannot resume the upload, so its half copy is
// cancelled exactly once and the file is sent afresh.
TEST(UploadEvidence, UnusableResumeRecordCancelsItsHalfUploadedCopy) {
  struct Case {
    const char* name;
    bool otherFile;  // the record names another file than the one uploaded
  } cases[] = {{"record of another file", true}, {"file shrunk to one segment", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RefService rs;
    TempDir dir;
    FakeClock clock;
    const std::string file = dir.file("in/a.bin");
    WriteFile(file, Pattern(6000, 10));
    EngineRig rig(rs, dir.path(), clock, FastOptions(1000, 1));
    const int64_t halfCopy = LeaveHalfUploadedFile(rig, file, 6000);
    if (c.otherFile) {
      auto lock = rig.state.lock();
      rig.state.ResumeUpload.FileName = dir.file("in/other.bin");
    } else {
      WriteFile(file, Pattern(700, 11));
    }
    ASSERT_TRUE(rig.start());
    rig.finish();

    EXPECT_EQ(rig.view.state(0), "Uploaded successfully");
    EXPECT_EQ(Counter(rs, "soap.uploadCancelFile"), 1);
    EXPECT_FALSE(rig.proxy.get()->uploadStartedFileExists(kDemoLogin, rig.session.UserPassword(),
                                                          halfCopy));
  }
}

TEST(UploadEvidence, EntriesReadAsDoneCountAsDoneEarlierNotAsUploaded) {
  RefService rs;
  TempDir dir;
  FakeClock clock;
  TItemToUploadArray garbage;
  for (int k = 0; k < 5; ++k) {
    TItemToUpload e;
    e.Path = dir.file("in/f" + std::to_string(k));
    WriteFile(e.Path, "x");
    e.IsFile = true;
    e.Uploaded = true;  // a stray byte in the record
    e.Size = 1;
    garbage.push_back(e);
  }
  std::filesystem::create_directories(dir.file("user"));
  WriteFile(dir.file("user/uploadList.str"), EncodeUploadList(garbage));
  EngineRig rig(rs, dir.path(), clock, FastOptions(1000, 1));
  rig.restore();
  ASSERT_TRUE(rig.start());
  UploadOutcome o = rig.finish();

  // Entries flagged done are counted as done earlier, not as uploaded, and nothing is posted.
  EXPECT_EQ(o.UploadedCount, 0);
  EXPECT_EQ(o.DoneEarlierCount, 5);
  EXPECT_EQ(Counter(rs, "upload.posts"), 0);
}

}  // namespace
}  // namespace zd::test

namespace zd::test {
namespace {

// A plain file occupies the part folder's path, so creating the folder fails with "File exists".
// The 2500-byte file needs part files, three of them.
TEST(UploadEvidence, PartFilesThatCannotBeCutAreShownWithTheirReason) {
  RefService rs;
  TempDir dir;
  FakeClock clock;
  EngineRig rig(rs, dir.path(), clock, FastOptions(1000, 1));
  WriteFile(rig.paths.IncompletedFolder, "a file where the part folder goes");
  WriteFile(dir.file("in/a.bin"), Pattern(2500, 12));
  UploadOutcome o = rig.upload({dir.file("in/a.bin")});

  EXPECT_EQ(rig.view.state(0), "Upload failed");
  EXPECT_EQ(o.FailedCount, 1);
  const std::string reason = "Cannot create part file: Cannot create folder " +
                             rig.paths.IncompletedFolder + ": File exists";
  // The summary adds the reason after a "\n\r" separator, and the log carries the same reason
  // after ")  ".
  EXPECT_EQ(o.Summary, "No files have been uploaded\n\r" + reason);
  bool logged = false;
  for (const auto& t : rig.logTexts()) logged |= t.find(")  " + reason) != std::string::npos;
  EXPECT_TRUE(logged);
}

}  // namespace
}  // namespace zd::test
