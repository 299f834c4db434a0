// Qt Test: the single-instance hand-over and the main window's start-up order.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "core/instance_message.h"
#include "ui/main_window.h"
#include "ui/single_instance.h"

// Each slot builds its own objects and checks one behaviour: the hand-over between two instances
// that share a name, the takeover of a name whose owner is gone, how the message reader handles
// bad frames, what the main window's constructor prepares, and how a cancelled sign-in ends
// start-up.
class TestMainWindow : public QObject {
  Q_OBJECT
 private slots:
  void secondStartHandsOverAndEnds() {
    // The process id is part of the name, so two test processes running at once never compete for
    // the same instance name.
    const QString name = QStringLiteral("zd-test-%1").arg(QCoreApplication::applicationPid());
    zd::ui::SingleInstance first(name);
    QVERIFY(first.tryBecomePrimary());
    QSignalSpy raised(&first, &zd::ui::SingleInstance::raiseRequested);
    QSignalSpy paths(&first, &zd::ui::SingleInstance::pathsReceived);

    // Both objects use the same name, so the first one, already primary, has to take the hand-over
    // from the second.
    zd::ui::SingleInstance second(name);
    // The second start must not become primary. Its command-line text is forwarded to the first
    // instance, quotes and spaces included.
    QVERIFY(!second.tryBecomePrimary(QStringLiteral("\"/tmp/a b\" \"/tmp/c\"")));
    // The forwarded message arrives through the event loop, so QTRY_COMPARE keeps processing
    // events until the signal count reaches one.
    QTRY_COMPARE(raised.count(), 1);
    QTRY_COMPARE(paths.count(), 1);
    // The first argument of the single pathsReceived emission must be exactly the string that was
    // sent, with nothing split or unquoted.
    QCOMPARE(paths.at(0).at(0).toString(), QStringLiteral("\"/tmp/a b\" \"/tmp/c\""));
  }

  void staleSocketOfACrashedInstanceIsTakenOver() {
    const QString name = QStringLiteral("zd-test-stale-%1").arg(QCoreApplication::applicationPid());
    {
      // A listening server that vanishes without cleaning up leaves nothing that answers.
      zd::ui::SingleInstance gone(name);
      QVERIFY(gone.tryBecomePrimary());
    }
    // The object in the block above has already been destroyed, and a new instance with the same
    // name must still win primacy.
    zd::ui::SingleInstance next(name);
    QVERIFY(next.tryBecomePrimary());
  }

  void malformedMessagesAreDropped() {
    zd::InstanceMessageReader reader;
    // Only the first six bytes of an encoded frame are fed, which is less than one whole message.
    reader.feed(zd::EncodeInstanceMessage({zd::InstanceMessageKind::Paths, "\"/x\""}).substr(0, 6));
    QVERIFY(!reader.next().has_value());  // incomplete frame waits
    zd::InstanceMessageReader bad;
    // Four bytes that the reader cannot accept as a frame make next() throw instead of waiting for
    // more data.
    bad.feed(std::string("\xFF\xFF\xFF\x7F", 4));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, bad.next());
  }

  void creationFixesPathsClearsAnOldLogAndLoadsOptions() {
    QTemporaryDir dir;
    zd::ui::AppContext ctx;
    ctx.appDataFolder = dir.path().toStdString();
    ctx.serviceRoot = "http://127.0.0.1:9";
    const std::string data = ctx.appDataFolder + "/Drennix Zoroduzo";
    QVERIFY(QDir().mkpath(QString::fromStdString(data)));
    {
      // The log is opened and then overwritten with one encoded record. The block closes both
      // before the window is built, so the window finds an old log on disk.
      zd::EventLog old(data + "/errors.log");
      auto rec = zd::EncodeLogRecord({1.0, "from 1899"});
      QFile f(QString::fromStdString(data + "/errors.log"));
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(reinterpret_cast<const char*>(rec.data()), rec.size());
    }
    // Building the window alone should fill in the paths, remove the old log, load the options and
    // create the service proxy.
    zd::ui::TfMain window(ctx, {});
    QCOMPARE(QString::fromStdString(ctx.paths.OptionsFile), QString::fromStdString(data + "/default.dat"));
    QVERIFY(!QFile::exists(QString::fromStdString(data + "/errors.log")));
    // No options file was written to the temporary folder beforehand, so this is the value the
    // load leaves in place.
    QCOMPARE(ctx.UserOptions.SegmentSize, 102400);
    QVERIFY(ctx.ServiceProxy.get() != nullptr);
    QCOMPARE(window.windowTitle(), QStringLiteral("Drennix Zoroduzo"));
    // The constructor leaves the start-up flag set; the browse tests clear it themselves once the
    // first load has finished.
    QVERIFY(ctx.StartingUp);
  }

  void cancelledSignInEndsTheProgram() {
    QTemporaryDir dir;
    zd::ui::AppContext ctx;
    ctx.appDataFolder = dir.path().toStdString();
    zd::ui::TfMain window(ctx, {});
    // The hook stands in for the sign-in dialog and returns false as a cancelled dialog would, so
    // FormShow must report failure.
    window.showLoginWindow = [](zd::ui::TfMain&) { return false; };
    QVERIFY(!window.FormShow());
  }
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
