// Qt Test: upload processes driven from the window against the reference service: the rows'
// states with their texts and colours, the window around the list, Stop and Resume.
#include <QLabel>
#include <QPushButton>
#include <QtTest>
#include <condition_variable>

#include "core/file_util.h"
#include "upload_ui_rig.h"

using zd::EntryState;
using zd::ui::UploadListModel;

namespace {

// Waits last until they are cancelled: a worker whose post failed stays in its retry delay
// until the test stops the process.
class StallingClock final : public zd::Clock {
 public:
  // now() follows the system clock and monotonicMs() follows a real SystemClock, so only sleep()
  // differs from normal timing.
  std::chrono::system_clock::time_point now() override { return std::chrono::system_clock::now(); }
  int64_t monotonicMs() override { return real_.monotonicMs(); }
  // Each requested duration is recorded under the mutex before any waiting, so the test thread can
  // see it while the worker is still inside sleep(). With no token it returns true at once; with a
  // token it blocks on that token for up to an hour and then returns false, whatever ended the
  // wait.
  bool sleep(std::chrono::milliseconds ms, zd::CancelToken* token) override {
    {
      std::lock_guard<std::mutex> l(m_);
      slept_.push_back(ms.count());
    }
    if (!token) return true;
    token->waitFor(std::chrono::hours(1));
    return false;
  }
  // True once any recorded sleep equals ms exactly; the stop test polls this for 7000 to know a
  // worker has reached its retry delay.
  bool sleptFor(int64_t ms) {
    std::lock_guard<std::mutex> l(m_);
    return std::count(slept_.begin(), slept_.end(), ms) > 0;
  }

 private:
  zd::SystemClock real_;
  // Guards slept_, which worker threads append to while the test thread reads it through
  // sleptFor().
  std::mutex m_;
  std::vector<int64_t> slept_;
};

// Small settings keep uploads short: with 1000-byte segments, a 2500-byte file becomes three
// segments (1000, 1000, 500) and a 6000-byte file becomes six, shared between two threads. Each
// test also starts from these values.
zd::TUserOptions FastOptions() {
  zd::TUserOptions o = zd::DefaultUserOptions();
  o.SegmentSize = 1000;
  o.MaxThreads = 2;
  o.RetriesNumber = 3;
  o.RetryDelay = 7;
  return o;
}

// Fills n bytes with a stepping pattern rather than one repeated byte, wrapping as char; for
// example, Bytes(3, 'a') gives 'a', 'h', 'o' ('a' plus 0, 7 and 14).
std::string Bytes(size_t n, char seed) {
  std::string s(n, seed);
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i * 7);
  return s;
}

// The widgets of the upload area, by their names, as the main window has them.
struct UploadArea {
  // Creates bare labels, widgets, a button and actions under root, carrying the object names the
  // controller looks up. All of them are children of root, so they are freed with it.
  UploadArea() {
    for (const char* name : {"lTotalSize", "lUploaded", "lTimeLeft", "lTransferRate"})
      (new QLabel(&root))->setObjectName(name);
    for (const char* name : {"gbUploadProgress", "gbSize", "lUnavailable"})
      (new QWidget(&root))->setObjectName(name);
    (new QPushButton(&root))->setObjectName("sbStop");
    // Every action starts with the text "Upload", so a test can see it switch to "Resume" and back
    // again.
    for (const char* name : {"tbUpload", "Upload1", "tbClearAll"}) {
      auto* a = new QAction(&root);
      a->setObjectName(name);
      a->setText("Upload");
    }
  }
  // findChild returns null when no child has that name, and these helpers pass that null straight
  // on.
  QWidget* w(const char* name) { return root.findChild<QWidget*>(name); }
  QAction* a(const char* name) { return root.findChild<QAction*>(name); }
  QWidget root;
};

struct Snapshot {
  QStringList texts;
  QList<QColor> colours;
};

// Reads the ColResult text and its ForegroundRole colour row by row, in row order. A row with no
// foreground colour gives a default, invalid QColor.
Snapshot Take(const UploadListModel& m) {
  Snapshot s;
  for (int r = 0; r < m.rowCount(); ++r) {
    s.texts << m.index(r, UploadListModel::ColResult).data().toString();
    s.colours << m.index(r, UploadListModel::ColResult).data(Qt::ForegroundRole).value<QColor>();
  }
  return s;
}

}  // namespace

class TestUploadProcess : public QObject {
  Q_OBJECT
 private slots:
  // Three paths go in: folder t holding q.txt, a.bin of 2500 bytes, and big.bin of 6000 bytes. The
  // expected rows are the folder, then q.txt, then a.bin, then big.bin, which is refused for size.
  // One refused segment still ends with a.bin uploaded and leaves exactly one log line.
  void uploadWithOneRefusedSegmentShowsEachOutcome() {
    zd::test::RefService rs;
    zd::test::TempDir dir;
    zd::test::FakeClock clock;
    zd::ui::QtUiThread ui;
    zd::test::UploadUiRig rig(dir.path(), clock, ui, FastOptions());
    UploadArea area;
    rig.controller->attach(&rig.view, &area.root);
    rig.signIn(rs);
    // big.bin is 6000 bytes, which is above this 5000 limit, so its row is expected to turn red
    // with "File size is too large".
    rig.limits.MaxFileSize = 5000;
    const std::string a = Bytes(2500, 'a'), big = Bytes(6000, 'b'), q = Bytes(300, 'q');
    zd::test::WriteFile(dir.file("in/a.bin"), a);
    zd::test::WriteFile(dir.file("in/big.bin"), big);
    zd::test::WriteFile(dir.file("in/t/q.txt"), q);
    // Arms the reference service to refuse one segment post; the log count at the end checks that
    // exactly one refusal was seen.
    rs.admin("/admin/upload-fail?n=1&kind=refuse");

    Snapshot atEnd;
    QStringList notified;
    int frames = 0;
    auto& hooks = rig.controller->windowHooks();
    // Counts only positive tray frames, so frames > 0 proves the tray animated during the upload.
    hooks.setTrayFrame = [&](int f) { frames += f > 0; };
    // The result texts are captured when the window hides at the end of the process. The model is
    // flushed first so changes still pending are included in the snapshot.
    hooks.windowHidden = [&] {
      rig.model().flushChanges();
      atEnd = Take(rig.model());
      return true;
    };
    hooks.notify = [&](const QString& title, const QString& text) { notified << title << text; };
    // Keeps the rows after the upload so their states can be checked.
    rig.controller->setClearAfterUpload(false);
    rig.controller->addPaths({QString::fromStdString(dir.file("in/t")),
                              QString::fromStdString(dir.file("in/a.bin")),
                              QString::fromStdString(dir.file("in/big.bin"))});
    QVERIFY(rig.controller->upload(false));
    QVERIFY(rig.state().ListInUploadMode);
    QVERIFY(area.w("gbUploadProgress")->isVisibleTo(&area.root));
    QVERIFY(!area.w("gbSize")->isVisibleTo(&area.root));
    QVERIFY(zd::test::PumpUntil([&] { return !rig.state().UploadRunning && !rig.state().ListInUploadMode; }));
    rig.controller->flushViewChanges();  // what the workers queued for the window, now

    const QColor green(0, 128, 0), red(255, 0, 0);
    struct Row {
      const char* text;
      QColor colour;
    } expected[] = {{"Folder created", green},
                    {"Uploaded successfully", green},
                    {"Uploaded successfully", green},
                    {"File size is too large", red}};
    QCOMPARE(atEnd.texts.size(), 4);
    for (int i = 0; i < 4; ++i) {
      QCOMPARE(atEnd.texts[i], QString(expected[i].text));
      QCOMPARE(atEnd.colours[i], expected[i].colour);
    }
    QVERIFY(frames > 0);
    QCOMPARE(notified, QStringList({"Upload completed",
                                    "Not all files have been uploaded successfully.\nPlease see "
                                    "logs for more details."}));
    // Back to idle: the plain layout, done marks, the size instead of the progress.
    QVERIFY(!rig.model().uploadMode());
    // Row 1 (q.txt) is marked done, while row 3 (big.bin), which was refused, goes back to plain
    // Idle.
    QCOMPARE(rig.model().index(1, 0).data(UploadListModel::StateRole).toInt(),
             int(EntryState::IdleDone));
    QCOMPARE(rig.model().index(3, 0).data(UploadListModel::StateRole).toInt(),
             int(EntryState::Idle));
    QVERIFY(!area.w("gbUploadProgress")->isVisibleTo(&area.root));
    QVERIFY(area.w("gbSize")->isVisibleTo(&area.root));
    QVERIFY(!area.w("sbStop")->isVisibleTo(&area.root));
    QCOMPARE(rig.controller->windowAdapter().trayFrame(), 0);
    QCOMPARE(rig.model().progressText(), QString("0 KB (0%)"));
    // rfind(prefix, 0) == 0 tests whether the log text starts with the prefix.
    int refused = 0;
    for (const auto& r : rig.log.ReadAll())
      refused += r.LogText.rfind("TPartUploadThread.Execute (1): (File segment upload failed", 0) == 0;
    QCOMPARE(refused, 1);
  }

  // The first rig uses StallingClock, so after the service fails a post, the worker stays in its
  // retry delay until stop() cancels it. That state must then survive into a second rig built on
  // the same folder.
  void stopThenResumeOnTheNextStart() {
    zd::test::RefService rs;
    zd::test::TempDir dir;
    const std::string file = dir.file("in/a.bin");
    const std::string data = Bytes(6000, 'z');
    zd::test::WriteFile(file, data);
    zd::ui::QtUiThread ui;
    {
      StallingClock stalling;
      zd::test::UploadUiRig rig(dir.path(), stalling, ui, FastOptions());
      UploadArea area;
      rig.controller->attach(&rig.view, &area.root);
      rig.signIn(rs);
      rs.admin("/admin/upload-fail?n=1&kind=http500&first=3000");
      rig.controller->addPaths({QString::fromStdString(file)});
      QVERIFY(rig.controller->upload(false));
      // Stopping only after the 7000 delay has begun ensures the process is mid-upload, with the
      // data not yet fully sent.
      QVERIFY(zd::test::PumpUntil([&] { return stalling.sleptFor(7000); }));
      rig.controller->flushViewChanges();
      QVERIFY(area.w("sbStop")->isVisibleTo(&area.root));
      QVERIFY(rig.controller->windowAdapter().trayAnimating());
      rig.controller->stop();  // the recorded box answers OK

      QCOMPARE(QString::fromStdString(rig.dialogs.shown().back().caption),
               QString("Abort uploading process"));
      QVERIFY(!rig.state().UploadRunning);
      QVERIFY(!rig.model().uploadMode());
      QVERIFY(rig.state().UploadUnfinished);
      QVERIFY(!rig.controller->windowAdapter().trayAnimating());
      QVERIFY(!area.w("sbStop")->isVisibleTo(&area.root));
      QVERIFY(area.w("gbSize")->isVisibleTo(&area.root));
      QCOMPARE(area.a("tbUpload")->text(), QString("Resume"));
      QCOMPARE(rig.model().rowCount(), 1);  // a stop keeps the list
    }
    // The next start restores the list and offers to resume.
    zd::test::FakeClock clock;
    zd::test::UploadUiRig rig(dir.path(), clock, ui, FastOptions());
    UploadArea area;
    rig.controller->attach(&rig.view, &area.root);
    rig.signIn(rs);
    // Returns the number of rows it restored: the one stopped file.
    QCOMPARE(rig.controller->restoreSavedList(), 1);
    rig.controller->checkForResume();
    QCOMPARE(area.a("tbUpload")->text(), QString("Resume"));
    QVERIFY(rig.controller->upload(false));
    QVERIFY(zd::test::PumpUntil([&] { return !rig.state().UploadRunning && !rig.state().ListInUploadMode; }));
    rig.controller->flushViewChanges();
    QCOMPARE(QString::fromStdString(rig.dialogs.shown().back().text),
             QString("Files have been uploaded successfully"));
    QVERIFY(!rig.state().UploadUnfinished);
    QCOMPARE(area.a("tbUpload")->text(), QString("Upload"));
    QCOMPARE(rig.model().rowCount(), 0);  // cleared after the upload
  }
};

QTEST_MAIN(TestUploadProcess)
#include "test_upload_process.moc"
