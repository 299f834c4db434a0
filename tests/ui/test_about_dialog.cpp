// Qt Test: the About window's look and its two mouse targets.
#include <QLabel>
#include <QtTest>

#include "ui/dialogs/about_dialog.h"

using zd::ui::TfAbout;

class TestAboutDialog : public QObject {
  Q_OBJECT
 private slots:
  // Each of the five pictures must have loaded and be drawn, checked by finding a pixel with
  // non-zero alpha on its middle row; the pressed OK picture starts hidden.
  void borderlessWithVersionAndArtwork() {
    TfAbout a([] {}, "http://127.0.0.1:8080");
    QVERIFY(a.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(a.size(), QSize(276, 292));
    QCOMPARE(a.findChild<QLabel*>("lVersion")->text(), QStringLiteral("Version 2.1.1"));
    QCOMPARE(a.palette().color(QPalette::Window), QColor(0, 56, 197));
    for (const char* name : {"iLogo", "iZoroduzo", "iCenter", "iOK", "iOK_pressed"}) {
      auto* l = a.findChild<QLabel*>(name);
      QVERIFY2(l, name);
      const QImage img = l->pixmap().toImage();
      QVERIFY2(!img.isNull(), name);
      // The picture was drawn: its middle row is not all transparent.
      bool drawn = false;
      for (int x = 0; x < img.width() && !drawn; ++x)
        drawn = qAlpha(img.pixel(x, img.height() / 2)) > 0;
      QVERIFY2(drawn, name);
    }
    QVERIFY(a.findChild<QLabel*>("iOK_pressed")->isHidden());
  }

  // Pressing swaps the OK picture for its pressed one; the release is sent to the pressed label
  // because it is the one now visible, and it closes the dialog as accepted.
  void okShowsThePressedPictureAndClosesOnRelease() {
    TfAbout a([] {}, "http://127.0.0.1:8080");
    a.show();
    auto* ok = a.findChild<QLabel*>("iOK");
    auto* pressed = a.findChild<QLabel*>("iOK_pressed");
    QTest::mousePress(ok, Qt::LeftButton);
    QVERIFY(ok->isHidden());
    QVERIFY(!pressed->isHidden());
    QVERIFY(a.isVisible());
    QTest::mouseRelease(pressed, Qt::LeftButton);
    QVERIFY(!a.isVisible());
    QCOMPARE(a.result(), int(QDialog::Accepted));
  }

  void logoOpensTheHomePage() {
    int opened = 0;
    // The callback given to the constructor is what the logo click runs; the count shows it ran
    // once without closing the window.
    TfAbout a([&] { ++opened; }, "http://127.0.0.1:8080");
    a.show();
    QTest::mouseClick(a.findChild<QLabel*>("iLogo"), Qt::LeftButton);
    QCOMPARE(opened, 1);
    QVERIFY(a.isVisible());
  }

  void escapeAndEnterClose_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("escape") << int(Qt::Key_Escape);
    QTest::newRow("enter") << int(Qt::Key_Return);
  }
  void escapeAndEnterClose() {
    QFETCH(int, key);
    // An empty address is enough here, since only keys are sent.
    TfAbout a([] {}, "");
    a.show();
    QTest::keyClick(&a, Qt::Key(key));
    QVERIFY(!a.isVisible());
  }
};

QTEST_MAIN(TestAboutDialog)
#include "test_about_dialog.moc"
