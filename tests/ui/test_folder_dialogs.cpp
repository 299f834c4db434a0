// Qt Test: the create-folder and rename dialogs, offscreen.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "support/fakes.h"
#include "ui/dialogs/create_folder_dialog.h"
#include "ui/dialogs/rename_dialog.h"

using zd::OpStatus;
using zd::ui::NameDialog;

namespace {

// Builds one existing item of the folder being edited; the dialogs compare typed names with these.
zd::MyAccountItem Mine(const std::string& name, bool dir) {
  zd::MyAccountItem m;
  m.name = name;
  m.directory = dir;
  m.childRow = dir ? 3 : -1;
  return m;
}

// Types `text` character by character as key presses (non-ASCII too).
void Type(QWidget* w, const QString& text) {
  // Unlike setText, key events go through the edit's key handling, so the dialog's character
  // filter sees each one; Key_unknown with the text lets any character be sent.
  for (const QChar c : text)
    QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Records the started operations; `finish` reports the last one's result.
struct Starts {
  std::vector<std::string> names;
  NameDialog::Done done;
  // The starter stands in for the real operation: it records the name and keeps the Done callback,
  // which a test calls later to report the result. It captures this, so the Starts must outlive
  // the dialog.
  NameDialog::Starter starter() {
    return [this](const std::string& name, NameDialog::Done d) {
      names.push_back(name);
      done = std::move(d);
    };
  }
};

// A create-folder dialog in a folder without sub-folders, for the typing tests.
struct OpenCreateDialog {
  zd::test::RecordingDialogs boxes;
  Starts starts;
  // boxes and starts are declared before dlg because dlg is built from them, and edit after dlg
  // because it is looked up in it; member order sets the order of construction.
  zd::ui::TfCreateFolder dlg{nullptr, boxes, {}, starts.starter()};
  QLineEdit* edit = dlg.findChild<QLineEdit*>("eFolderName");
  // Shows the dialog; whether it reached the screen.
  bool shown() {
    dlg.show();
    // The typing tests check visibility, which needs the window exposed, not just shown.
    return QTest::qWaitForWindowExposed(&dlg);
  }
};

}  // namespace

class TestFolderDialogs : public QObject {
  Q_OBJECT
 private slots:
  void objectNamesAndCaptions() {
    zd::test::RecordingDialogs boxes;
    Starts starts;
    zd::ui::TfCreateFolder create(nullptr, boxes, {}, starts.starter());
    QCOMPARE(create.windowTitle(), QStringLiteral("Create folder"));
    QVERIFY(create.findChild<QLineEdit*>("eFolderName"));
    QCOMPARE(create.findChild<QLineEdit*>("eFolderName")->maxLength(), 254);
    QCOMPARE(create.findChild<QPushButton*>("bOk")->text(), QStringLiteral("OK"));
    zd::ui::TfRename rename(nullptr, boxes, 7, false, "a.txt", {}, starts.starter());
    QCOMPARE(rename.windowTitle(), QStringLiteral("Rename"));
    QCOMPARE(rename.findChild<QLineEdit*>("eNewName")->text(), QStringLiteral("a.txt"));
    // The rename box starts with the whole name and only the part before the extension selected.
    QCOMPARE(rename.findChild<QLineEdit*>("eNewName")->selectedText(), QStringLiteral("a"));
    QVERIFY(rename.findChild<QPushButton*>("bOK"));
  }

  void typedCharacter_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("hint");
    QTest::newRow("ordinary letters") << "ab"
                                      << "ab" << false;
    QTest::newRow("question mark") << "a?"
                                   << "a" << true;
    // Every forbidden character is typed in turn, none reaches the edit, and the hint shows.
    QTest::newRow("each forbidden character") << "\\/:*?\"<>|"
                                              << "" << true;
    QTest::newRow("non-ASCII letters")
        << QString::fromUtf8("äß日") << QString::fromUtf8("äß日") << false;
  }
  void typedCharacter() {
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(bool, hint);
    OpenCreateDialog open;
    QVERIFY(open.shown());
    zd::ui::TfCreateFolder& dlg = open.dlg;
    QLineEdit* edit = open.edit;
    Type(edit, typed);
    QCOMPARE(edit->text(), text);
    auto* label = dlg.findChild<QLabel*>("hint");
    QCOMPARE(label->isVisible(), hint);
    // The hint's timer runs exactly while the hint is visible, with a 2 s interval.
    QCOMPARE(dlg.hintTimer()->isActive(), hint);
    if (hint) {
      QCOMPARE(dlg.hintTimer()->interval(), 2000);
      QVERIFY(label->text().startsWith(
          "File or folder name cannot contain any of the following characters:\n"));
      QVERIFY(label->text().endsWith(" \\ / : * ? \" < > |"));
      QCOMPARE(label->width(), 350);
      // Just below the edit box, starting at its left edge.
      const QPoint editBottomLeft = edit->mapToGlobal(QPoint(0, edit->height()));
      QCOMPARE(label->pos().x(), editBottomLeft.x());
      QVERIFY(label->pos().y() >= editBottomLeft.y() + 3);
    }
  }

  void hintGoesOnTimerTextChangeAndFocusLoss_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("timer") << "timer";
    QTest::newRow("text changes") << "text";
    QTest::newRow("focus leaves") << "focus";
  }
  void hintGoesOnTimerTextChangeAndFocusLoss() {
    QFETCH(QString, how);
    OpenCreateDialog open;
    QVERIFY(open.shown());
    zd::ui::TfCreateFolder& dlg = open.dlg;
    QLineEdit* edit = open.edit;
    // "*" is forbidden, so typing it shows the hint that each row then removes in its own way.
    Type(edit, "*");
    QVERIFY(dlg.hint()->isVisible());
    if (how == "timer") {
      dlg.hintTimer()->setInterval(0);  // fire on the next turn of the event loop
      dlg.hintTimer()->start();
      QTRY_VERIFY(!dlg.hint()->isVisible());
    } else if (how == "text") {
      Type(edit, "x");
      QVERIFY(!dlg.hint()->isVisible());
    } else {
      // Moving focus off the edit hides the hint at once, without a turn of the event loop.
      dlg.findChild<QPushButton*>("bOk")->setFocus();
      QVERIFY(!dlg.hint()->isVisible());
    }
  }

  void okChecksTheName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");  // empty: accepted
    QTest::addColumn<QString>("text");
    // Names are compared without regard to case and only with folders: "Photos" clashes with
    // folder PHOTOS, while "PICS" passes because pics is a file. One space counts as empty, yet
    // two spaces are accepted.
    QTest::newRow("empty") << ""
                           << "Unallowed name"
                           << "File or folder name cannot be empty.";
    QTest::newRow("one space") << " "
                               << "Unallowed name"
                               << "File or folder name cannot be empty.";
    // Pasted text skips the typing filter, so the forbidden character is caught when OK is
    // pressed.
    QTest::newRow("pasted question mark")
        << "a?b"
        << "Unallowed name"
        << "File or folder name cannot contain any of the following characters:\n\r \\ / : * ? "
           "\" < > |";
    QTest::newRow("folder PHOTOS exists") << "Photos"
                                          << "Folder creation error"
                                          << "You already have folder with such name, you should "
                                             "enter unique name!";
    QTest::newRow("only a file of that name exists") << "PICS"
                                                     << ""
                                                     << "";
    QTest::newRow("two spaces") << "  "
                                << ""
                                << "";
    QTest::newRow("non-ASCII") << QString::fromUtf8("Фото") << ""
                               << "";
  }
  void okChecksTheName() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    zd::test::RecordingDialogs boxes;
    Starts starts;
    zd::ui::TfCreateFolder dlg(nullptr, boxes, {Mine("PHOTOS", true), Mine("pics", false)},
                               starts.starter());
    dlg.show();
    auto* edit = dlg.findChild<QLineEdit*>("eFolderName");
    edit->setText(name);  // as if pasted: nothing filtered
    // Return in the edit acts as OK.
    QTest::keyClick(edit, Qt::Key_Return);
    // Accepted: no box, exactly one start with the typed name, and the dialog waits with its edit
    // and OK disabled until the result comes.
    if (caption.isEmpty()) {
      QVERIFY(boxes.shown().empty());
      QCOMPARE(starts.names, std::vector<std::string>{name.toStdString()});
      QVERIFY(dlg.waiting());
      QCOMPARE(dlg.windowTitle(), QStringLiteral("Please wait..."));
      QVERIFY(!edit->isEnabled());
      QVERIFY(!dlg.findChild<QPushButton*>("bOk")->isEnabled());
      return;
    }
    // Refused: one error box with the row's caption and text, no start, and the dialog stays
    // editable under its own title.
    QCOMPARE(boxes.shown().size(), size_t(1));
    QCOMPARE(QString::fromStdString(boxes.shown()[0].caption), caption);
    QCOMPARE(QString::fromStdString(boxes.shown()[0].text), text);
    QVERIFY(boxes.shown()[0].icon == zd::DialogIcon::Error);
    QVERIFY(starts.names.empty());
    QVERIFY(!dlg.waiting());
    QVERIFY(edit->isEnabled());
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Create folder"));
  }

  void resultClosesOrReEnables_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("closed");
    // Only Done closes the dialog as accepted; Refused and Failed leave it open with its title,
    // edit and OK restored.
    QTest::newRow("done") << int(OpStatus::Done) << true;
    QTest::newRow("refused") << int(OpStatus::Refused) << false;
    QTest::newRow("five raised calls") << int(OpStatus::Failed) << false;
  }
  void resultClosesOrReEnables() {
    QFETCH(int, status);
    QFETCH(bool, closed);
    zd::test::RecordingDialogs boxes;
    Starts starts;
    zd::ui::TfRename dlg(nullptr, boxes, 7, true, "Docs", {Mine("Docs", true)}, starts.starter());
    dlg.show();
    dlg.findChild<QLineEdit*>("eNewName")->setText("Papers");
    // The click starts the operation, so the title changes to the waiting one before any result.
    QTest::mouseClick(dlg.findChild<QPushButton*>("bOK"), Qt::LeftButton);
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Please wait..."));
    // Calls the Done kept by the starter, as the finished operation would.
    starts.done(OpStatus(status));
    QCOMPARE(dlg.isVisible(), !closed);
    QCOMPARE(dlg.result(), closed ? int(QDialog::Accepted) : int(QDialog::Rejected));
    if (!closed) {
      QCOMPARE(dlg.windowTitle(), QStringLiteral("Rename"));
      QVERIFY(dlg.findChild<QLineEdit*>("eNewName")->isEnabled());
      QVERIFY(dlg.findChild<QPushButton*>("bOK")->isEnabled());
    }
  }

  void renameDuplicates_data() {
    QTest::addColumn<bool>("isFolder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    // Rename checks duplicates case-insensitively against items of the same kind: the file a.txt
    // cannot become A.TXT, and the folder Old cannot become docs while folder Docs exists, but it
    // may take the name of the file a.txt.
    QTest::newRow("the file itself in upper case") << false << "A.TXT"
                                                   << "Cannot rename the file";
    QTest::newRow("a folder to a folder's name") << true << "docs"
                                                 << "Cannot rename the folder";
    QTest::newRow("a folder to a file's name") << true << "a.txt"
                                               << "";
  }
  void renameDuplicates() {
    QFETCH(bool, isFolder);
    QFETCH(QString, name);
    QFETCH(QString, caption);
    zd::test::RecordingDialogs boxes;
    Starts starts;
    // The old name is Old for a folder and a.txt for a file; both are also in the listing.
    zd::ui::TfRename dlg(nullptr, boxes, 7, isFolder, isFolder ? "Old" : "a.txt",
                         {Mine("a.txt", false), Mine("Docs", true), Mine("Old", true)},
                         starts.starter());
    dlg.show();
    dlg.findChild<QLineEdit*>("eNewName")->setText(name);
    QTest::mouseClick(dlg.findChild<QPushButton*>("bOK"), Qt::LeftButton);
    // Empty caption: the rename was started once.
    if (caption.isEmpty()) {
      QCOMPARE(starts.names.size(), size_t(1));
      return;
    }
    QCOMPARE(QString::fromStdString(boxes.shown().at(0).caption), caption);
    QVERIFY(starts.names.empty());
  }

  void aClosedWaitingDialogIgnoresItsLateResult() {
    zd::test::RecordingDialogs boxes;
    Starts starts;
    // Made with new so the test can delete it and still call its kept Done afterwards.
    auto* dlg = new zd::ui::TfCreateFolder(nullptr, boxes, {}, starts.starter());
    dlg->show();
    dlg->findChild<QLineEdit*>("eFolderName")->setText("New");
    QTest::mouseClick(dlg->findChild<QPushButton*>("bOk"), Qt::LeftButton);
    // Closing a waiting dialog ends the wait.
    dlg->reject();  // the close box
    QVERIFY(!dlg->waiting());
    starts.done(OpStatus::Failed);  // nothing re-enables a closed dialog
    QVERIFY(!dlg->isVisible());
    delete dlg;
    // This passes only if the callback does nothing once the dialog is gone; reaching the deleted
    // object here would be undefined behaviour.
    starts.done(OpStatus::Done);  // and a deleted one is not touched
  }
};

QTEST_MAIN(TestFolderDialogs)
#include "test_folder_dialogs.moc"
