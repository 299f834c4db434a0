// Qt Test: the upload feature inside the main window, signed in at the reference service:
// command-line, dropped and second-start paths, the Select popup's commands, and an upload
// started from the window with its confirmation and summary.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "service/md5.h"
#include "support/fakes.h"
#include "support/refservice_fixture.h"
#include "ui/main_window.h"
#include "ui/upload/upload_controller.h"
#include "ui/upload/upload_feature.h"
#include "upload_ui_rig.h"

using zd::ui::TfMain;
using zd::ui::UploadController;

namespace {

// Answers every message box that opens with OK (or Yes) and records its caption and text.
class BoxAnswerer : public QObject {
 public:
  // Polls every 5 ms for a modal QMessageBox. The connection uses this as its context, so it ends
  // when the answerer is destroyed.
  BoxAnswerer() {
    timer_.setInterval(5);
    connect(&timer_, &QTimer::timeout, this, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      // The entry is "title: text", which is the form the comparisons in the confirmation test
      // expect.
      seen << box->windowTitle() + ": " + box->text();
      QAbstractButton* b = box->button(QMessageBox::Ok);
      if (!b) b = box->button(QMessageBox::Yes);
      b->click();
    });
    timer_.start();
  }
  QStringList seen;

 private:
  QTimer timer_;
};

struct WindowRig {
  // Points app data at a temporary folder and both roots at the reference service. The login hook
  // skips any dialog: it sets the demo credentials (with the password hashed by MD5), marks the
  // session signed in with uploads allowed, and reports success.
  explicit WindowRig(QStringList commandLine = {}) {
    ctx.appDataFolder = dir.path().toStdString();
    ctx.serviceRoot = rs.url();
    ctx.webRoot = rs.url();
    window = std::make_unique<TfMain>(ctx, std::move(commandLine));
    window->showLoginWindow = [this](TfMain&) {
      ctx.session.setCredentials(zd::test::kUiDemoLogin, zd::passwordToMD5("demo"));
      ctx.session.SignedIn = true;
      ctx.session.UploadAllowed = true;
      return true;
    };
  }
  // Fails if FormShow() refuses. Otherwise it pumps events until the account is loaded and no
  // background work is counted as busy, so tests start from a settled window.
  bool start() {
    if (!window->FormShow()) return false;
    window->show();
    return zd::test::PumpUntil(
        [&] { return window->accountLoaded() && window->busyCount() == 0; });
  }
  UploadController& c() { return *zd::ui::UploadFeatureOf(*window); }
  // Acts like a real drag: the drop event is sent only if the drag-enter at the window centre was
  // accepted. The acceptance is reported through accepted.
  void dropUrls(const QList<QUrl>& urls, bool* accepted) {
    QMimeData mime;
    mime.setUrls(urls);
    QPoint at = window->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    *accepted = enter.isAccepted();
    if (!*accepted) return;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
  }
  // Writes size bytes of 'u' into the temporary folder and returns the full path.
  QString file(const QString& name, int size = 100) {
    const QString path = dir.filePath(name);
    zd::test::WriteFile(path.toStdString(), std::string(size, 'u'));
    return path;
  }

  zd::test::RefService rs;
  QTemporaryDir dir;
  zd::ui::AppContext ctx;
  std::unique_ptr<TfMain> window;
};

}  // namespace

class TestUploadWindow : public QObject {
  Q_OBJECT
 private slots:
  // The missing path is dropped, leaving one row; its 2048 bytes show as "2 KB".
  void commandLinePathsJoinTheListAfterSignIn() {
    QTemporaryDir other;
    const QString a = other.filePath("cmd.txt");
    zd::test::WriteFile(a.toStdString(), std::string(2048, 'x'));
    WindowRig r({a, other.filePath("missing")});
    QVERIFY(r.start());
    QCOMPARE(r.c().rowCount(), 1);
    auto* list = r.window->findChild<QWidget*>("lwUploadFiles");
    QVERIFY(list->isVisible());
    QVERIFY(!r.window->findChild<QWidget*>("lSelectFiles1")->isVisible());
    QVERIFY(r.window->findChild<QAction*>("tbUpload")->isEnabled());
    QVERIFY(r.window->findChild<QAction*>("tbClearAll")->isEnabled());
    QCOMPARE(r.window->findChild<QLabel*>("lTotalSize")->text(), QString("2 KB"));
  }

  // Each row gives which kinds of URL to drop, whether the drag should be accepted, and the
  // expected row count. Web addresses are ignored, and alone they are refused.
  void dropsTakeLocalFilesOnly_data() {
    QTest::addColumn<bool>("local");
    QTest::addColumn<bool>("remote");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("rows");
    QTest::newRow("local files") << true << false << true << 1;
    QTest::newRow("local and web addresses") << true << true << true << 1;
    QTest::newRow("web addresses only") << false << true << false << 0;
  }
  void dropsTakeLocalFilesOnly() {
    QFETCH(bool, local);
    QFETCH(bool, remote);
    QFETCH(bool, accepted);
    QFETCH(int, rows);
    WindowRig r;
    QVERIFY(r.start());
    QList<QUrl> urls;
    if (local) urls << QUrl::fromLocalFile(r.file("dropped.bin"));
    if (remote) urls << QUrl("https://example.com/file.bin");
    bool wasAccepted = false;
    r.dropUrls(urls, &wasAccepted);
    QCOMPARE(wasAccepted, accepted);
    QCOMPARE(r.c().rowCount(), rows);
  }

  // The quoted, space-separated form keeps "a b.txt" as one path despite its space.
  void secondStartPathsAndTheClearCommand() {
    WindowRig r;
    QVERIFY(r.start());
    const QString a = r.file("a b.txt"), b = r.file("c.txt");
    r.window->WMCopyData("\"" + a + "\" \"" + b + "\"");
    QCOMPARE(r.c().rowCount(), 2);
    r.window->findChild<QAction*>("tbClearAll")->trigger();
    QCOMPARE(r.c().rowCount(), 0);
    QVERIFY(!r.window->findChild<QAction*>("tbUpload")->isEnabled());
    QVERIFY(r.window->findChild<QWidget*>("lwUploadFiles")->isVisible());
  }

  // During an upload every text of the progress group is whole and apart from the others, at
  // the window's first size and at its smallest.
  void progressGroupTextsNeitherOverlapNorClip_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("first size") << QSize(718, 584);
    QTest::newRow("smallest size") << QSize(700, 500);
  }
  // No sign-in is needed here: the adapter is driven straight into the running state and fed
  // over-long figures to stress the layout at each size.
  void progressGroupTextsNeitherOverlapNorClip() {
    QFETCH(QSize, size);
    WindowRig r;
    r.window->show();
    r.window->resize(size);
    auto& adapter = r.c().windowAdapter();
    adapter.processStarting();
    adapter.processRunning();
    zd::ProgressDisplay d;
    d.Uploaded = "1,048,576 KB (34%)";
    d.TimeLeft = "123456 sec";
    d.TransferRate = "123456.7 KB/sec";
    d.ProgressText = "5120 KB (50%)";
    adapter.showProgress(d);
    auto* group = r.window->findChild<QWidget*>("gbUploadProgress");
    QVERIFY(group->isVisible());
    // Waits for the layout to settle before reading geometry.
    QTRY_VERIFY(group->geometry().height() > 0 && group->width() <= r.window->width());
    QCoreApplication::processEvents();
    // The long texts must not force the window to grow past the requested size.
    QCOMPARE(r.window->size(), size);

    QList<QWidget*> parts;
    for (auto* l : group->findChildren<QLabel*>()) parts << l;
    parts << group->findChild<QWidget*>("sbStopButton");
    QCOMPARE(parts.size(), 7);  // three captions, three figures, Stop
    for (QWidget* w : parts) {
      QVERIFY2(w->isVisible(), qPrintable(w->objectName()));
      QVERIFY2(group->rect().contains(w->geometry()), qPrintable(w->objectName()));
      if (auto* l = qobject_cast<QLabel*>(w)) {
        const QString what = l->text();
        // Each label must be at least as wide as its size hint, and its contents area wide enough
        // for the full text.
        QVERIFY2(l->width() >= l->sizeHint().width(), qPrintable(what));
        QVERIFY2(l->contentsRect().width() >= l->fontMetrics().horizontalAdvance(what),
                 qPrintable(what));
      }
    }
    // Checks every pair once; a failure names both widgets and their texts.
    for (int i = 0; i < parts.size(); ++i)
      for (int j = i + 1; j < parts.size(); ++j)
        QVERIFY2(!parts[i]->geometry().intersects(parts[j]->geometry()),
                 qPrintable(parts[i]->objectName() + " / " + parts[j]->objectName() + " " +
                            parts[i]->property("text").toString() + " / " +
                            parts[j]->property("text").toString()));
    // Returns the adapter to idle before the window is destroyed.
    adapter.processEnded({});
    adapter.processClosed();
  }

  void uploadFromTheWindowWithConfirmationAndSummary() {
    WindowRig r;
    QVERIFY(r.start());
    r.ctx.StartingUp = false;  // the window was activated: Upload asks first
    // A 5000-byte file is uploaded here.
    const QString a = r.file("up.bin", 5000);
    r.window->WMCopyData("\"" + a + "\"");
    auto* clear = r.window->findChild<QCheckBox*>("iCheckbox");
    clear->setChecked(false);
    QVERIFY(!r.c().state().ClearAfterUpload);
    BoxAnswerer boxes;
    r.window->findChild<QAction*>("tbUpload")->trigger();
    // Both the confirmation box and the summary box must have been answered, and upload mode must
    // have ended.
    QVERIFY(zd::test::PumpUntil([&] { return boxes.seen.size() >= 2 && !r.c().uploadMode(); }));
    r.c().flushViewChanges();  // what the workers queued for the window, now
    QCOMPARE(boxes.seen.at(0), QString("Upload confirmation: Are you sure you want to upload the files?"));
    QCOMPARE(boxes.seen.at(1), QString("Upload completed: Files have been uploaded successfully"));
    QCOMPARE(r.c().rowCount(), 1);  // kept: "Clear list after upload" is off
    QVERIFY(r.window->findChild<QWidget*>("gbSize")->isVisible());
    QVERIFY(!r.window->findChild<QWidget*>("gbUploadProgress")->isVisible());
    QCOMPARE(r.window->findChild<QAction*>("tbUpload")->text(), QString("Upload"));
    // The Upload action is only checked once background work has drained.
    QVERIFY(zd::test::PumpUntil([&] { return r.window->busyCount() == 0; }));
    QVERIFY(r.window->findChild<QAction*>("tbUpload")->isEnabled());
  }
};

QTEST_MAIN(TestUploadWindow)
#include "test_upload_window.moc"
