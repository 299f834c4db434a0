// Qt Test: the log viewer's list, clipboard commands, Clear, the height limit and the mail link.
#include <QAbstractItemModelTester>
#include <QAction>
#include <QClipboard>
#include <QStatusBar>
#include <QTreeView>
#include <QtTest>

#include "core/log_view.h"
#include "support/fakes.h"
#include "ui/dialogs/log_viewer.h"

using zd::ui::TfViewLog;

namespace {

constexpr double kMarch5 = 46086.0;  // 2026-03-05 as stored

// Each test builds its own temporary log file, and the viewer reads it through the EventLog.
struct Harness {
  zd::test::TempDir dir;
  zd::EventLog log{dir.file("errors.log")};
  zd::test::RecordingShell shell;
  std::string login;

  // The login getter captures `this` and reads `login` on each call, so a login set after deps()
  // has been built is still used.
  TfViewLog::Deps deps() {
    return {log, shell, [this] { return login; }, "support@drennix.example"};
  }
  // Encodes each record with EncodeLogRecord and writes the concatenated bytes as the whole log
  // file, replacing anything there before. An empty vector writes an empty file.
  void write(const std::vector<zd::TLogRecord>& records) {
    std::string data;
    for (const auto& r : records) {
      auto image = zd::EncodeLogRecord(r);
      data.append(reinterpret_cast<const char*>(image.data()), image.size());
    }
    zd::test::WriteFile(dir.file("errors.log"), data);
  }
};

// A missing action fails the test through QVERIFY2, but that macro returns only from this helper,
// so the calling test goes on running after the failure.
void Trigger(QWidget& w, const char* action) {
  auto* a = w.findChild<QAction*>(action);
  QVERIFY2(a, action);
  a->trigger();
}

}  // namespace

class TestLogViewer : public QObject {
  Q_OBJECT
 private slots:
  // QAbstractItemModelTester checks the model's consistency throughout the test. The date cell is
  // compared with what LogRows makes of the same record, so the test does not fix the date's text
  // format; it only requires that format to be non-empty.
  void listShowsDateAndMessageWithoutHeaders() {
    Harness h;
    h.write({{kMarch5, "first"}, {kMarch5 + 0.5, "TLoginThread.Execute (1): refused"}});
    TfViewLog v(h.deps());
    QAbstractItemModelTester tester(v.model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    auto* list = v.findChild<QTreeView*>("lwLog");
    QVERIFY(list->isHeaderHidden());
    QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    QCOMPARE(v.model()->rowCount(), 2);
    const auto rows = zd::LogRows({{kMarch5, "first"}});
    QCOMPARE(v.model()->index(0, 0).data().toString(), QString::fromStdString(rows[0].date));
    QVERIFY(!rows[0].date.empty());
    QCOMPARE(v.model()->index(1, 1).data().toString(),
             QStringLiteral("TLoginThread.Execute (1): refused"));
    QCOMPARE(v.windowTitle(), QStringLiteral("View Log"));
    QVERIFY(v.findChild<QStatusBar*>("StatusBar1") != nullptr);
  }

  void copyAllAndDoubleClick_data() {
    QTest::addColumn<bool>("withRecords");
    QTest::newRow("two records") << true;
    QTest::newRow("no log file") << false;
  }
  // With no log file, Copy all still overwrites the clipboard, leaving it empty instead of
  // "untouched".
  void copyAllAndDoubleClick() {
    QFETCH(bool, withRecords);
    Harness h;
    if (withRecords) h.write({{kMarch5, "one"}, {kMarch5, "two & more"}});
    TfViewLog v(h.deps());
    v.show();
    QGuiApplication::clipboard()->setText("untouched");
    Trigger(v, "Copyall1");
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QString::fromStdString(zd::CopyAllText(v.model()->rows())));
    if (!withRecords) {
      QCOMPARE(QGuiApplication::clipboard()->text(), QString());
      return;
    }
    // A double click without a selected row leaves the clipboard as it is.
    auto* list = v.findChild<QTreeView*>("lwLog");
    QGuiApplication::clipboard()->setText("untouched");
    // A double click on an invalid index, with no row selected, must not touch the clipboard. A
    // double click on a selected row copies only that row's message.
    emit list->doubleClicked(QModelIndex());
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("untouched"));
    list->selectionModel()->select(v.model()->index(1, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    emit list->doubleClicked(v.model()->index(1, 0));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("two & more"));
  }

  // Clear empties the list and deletes the file. A Refresh with no file gives zero rows, and a
  // record added afterwards through AddToLog shows on the next Refresh.
  void clearDeletesTheLogAndRefreshStaysEmpty() {
    Harness h;
    h.write({{kMarch5, "old"}});
    TfViewLog v(h.deps());
    QCOMPARE(v.model()->rowCount(), 1);
    Trigger(v, "Clear1");
    QCOMPARE(v.model()->rowCount(), 0);
    QVERIFY(!QFile::exists(QString::fromStdString(h.dir.file("errors.log"))));
    Trigger(v, "Refresh1");
    QCOMPARE(v.model()->rowCount(), 0);
    h.log.AddToLog("new");
    Trigger(v, "Refresh1");
    QCOMPARE(v.model()->rowCount(), 1);
  }

  // Resizing to a height of exactly 150 must end above 150, while 300 is kept as asked.
  void windowRefusesAHeightOf150OrLess() {
    Harness h;
    TfViewLog v(h.deps());
    v.show();
    v.resize(589, 150);
    QVERIFY(v.height() > 150);
    v.resize(589, 300);
    QCOMPARE(v.height(), 300);
  }

  // The login and the message both carry '&' and '=', which must reach the link percent-encoded.
  // The message shows this as "%26" and "%3D", so neither can add fields to the mail link. When
  // the shell fails to open the link, the last log record must start with "SendtoSupport1Click: ".
  // rfind at position 0 returning 0 is the starts-with test.
  void sendToSupportOpensTheEncodedMailLinkAndLogsAFailure() {
    Harness h;
    h.login = "a&b@example.com";
    h.write({{kMarch5, "x&Body=1"}});
    TfViewLog v(h.deps());
    Trigger(v, "SendtoSupport1");
    QCOMPARE(h.shell.opened().size(), size_t(1));
    QCOMPARE(h.shell.opened()[0],
             zd::SupportMailLink("support@drennix.example", "a&b@example.com", v.model()->rows()));
    QVERIFY(h.shell.opened()[0].find("x%26Body%3D1") != std::string::npos);
    // The desktop gets the link byte for byte as built (QUrl keeps every escape).
    const QString link = QString::fromStdString(h.shell.opened()[0]);
    QCOMPARE(QString::fromLatin1(QUrl(link).toEncoded()), link);
    h.shell.fail = true;
    Trigger(v, "SendtoSupport1");
    const auto records = h.log.ReadAll();
    QCOMPARE(records.back().LogText.rfind("SendtoSupport1Click: ", 0), size_t(0));
  }

  void closeClosesTheWindow() {
    Harness h;
    TfViewLog v(h.deps());
    v.show();
    Trigger(v, "Close1");
    QVERIFY(!v.isVisible());
  }
};

QTEST_MAIN(TestLogViewer)
#include "test_log_viewer.moc"
