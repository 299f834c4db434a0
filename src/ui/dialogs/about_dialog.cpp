/*
 * Builds the About window from labels placed at fixed positions. SvgPixmap renders each artwork
 * resource for the screen's pixel ratio, and picture() and text() create the child labels on a
 * frameless 276 x 292 dialog. Clicks are handled by an event filter on the logo and the two OK
 * pictures, not by buttons. ShowAboutDialog builds the home-page callback from the context's
 * webRoot and runs the dialog modally.
 */
#include "ui/dialogs/about_dialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>

#include "build_config.h"
#include "core/browser_launcher.h"
#include "ui/app_context.h"

namespace zd::ui {

QPixmap SvgPixmap(const QString& resource, QSize size, qreal devicePixelRatio) {
  QSvgRenderer renderer(resource);
  // The pixmap is allocated in device pixels but tagged with the ratio, so the label shows it at
  // its logical size; for example, 54 x 21 at ratio 2 allocates 108 x 42. The transparent fill
  // covers the pixmap's otherwise undefined content wherever the SVG draws nothing.
  QPixmap pixmap(size * devicePixelRatio);
  pixmap.setDevicePixelRatio(devicePixelRatio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
  return pixmap;
}

TfAbout::TfAbout(std::function<void()> openHomePage, const QString& webAddress, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      openHomePage_(std::move(openHomePage)) {
  setObjectName(QStringLiteral("fAbout"));
  setWindowTitle(tr("About Drennix Zoroduzo"));  // not displayed: the window has no caption bar
  setAccessibleName(windowTitle());
  setFixedSize(276, 292);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0, 56, 197));
  setPalette(pal);

  // The artwork tiles the frame with a 2-pixel margin: a 76-wide left column (the logo to y 73,
  // the strip from y 71 to 290) and the centre picture from x 79.
  picture("iCenter", ":/art/about/center.svg", {79, 2, 195, 288});
  logo_ = picture("iLogo", ":/art/about/logo.svg", {2, 4, 76, 69});
  picture("iZoroduzo", ":/art/about/zoroduzo.svg", {2, 71, 76, 219});
  logo_->setCursor(Qt::PointingHandCursor);
  logo_->setToolTip(webAddress);
  logo_->setAccessibleName(tr("Open the Drennix home page"));

  const QColor title(47, 114, 208), grey(127, 127, 127);
  text("lDrennix", tr("Drennix"), 12, true, title, {94, 22, 170, 16});
  text("lZoroduzo", tr("ZORODUZO"), 18, false, title, {94, 38, 170, 24});
  text("lVersion", tr("Version %1").arg(QString::fromLatin1(build::kProgramVersionText)), 11, false,
       grey, {94, 64, 170, 15});
  text("lCopyright", tr("\u00A9 2026, MIT License"), 11, false, grey, {94, 96, 170, 15});
  text("lBrindlex", tr("Made by Brindlex"), 11, false, grey, {94, 114, 170, 15});
  text("lWeb", webAddress, 11, false, grey, {94, 132, 176, 15});

  ok_ = picture("iOK", ":/art/about/ok.svg", {208, 258, 54, 21});
  okPressed_ = picture("iOK_pressed", ":/art/about/ok_pressed.svg", {208, 258, 54, 21});
  okPressed_->hide();
  for (QLabel* l : {ok_, okPressed_}) {
    l->setCursor(Qt::PointingHandCursor);
    l->setAccessibleName(tr("OK"));
  }
  // Sends these labels' mouse events to eventFilter, the only place their clicks are acted on.
  for (QLabel* l : {logo_, ok_, okPressed_}) l->installEventFilter(this);
}

QLabel* TfAbout::picture(const char* name, const QString& resource, QRect geometry) {
  auto* l = new QLabel(this);
  l->setObjectName(QLatin1String(name));
  l->setGeometry(geometry);
  l->setPixmap(SvgPixmap(resource, geometry.size(), devicePixelRatioF()));
  return l;
}

QLabel* TfAbout::text(const char* name, const QString& value, int pixelSize, bool bold,
                      QColor colour, QRect geometry) {
  auto* l = new QLabel(value, this);
  l->setObjectName(QLatin1String(name));
  QFont f = font();
  f.setFamilies(
      {QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
  f.setPixelSize(pixelSize);
  f.setBold(bold);
  l->setFont(f);
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, colour);
  l->setPalette(pal);
  l->setGeometry(geometry);
  return l;
}

// Every mouse press and release on a watched label is consumed, and a button other than the left
// one does nothing. The logo acts only on release, and only if a callback was given.
bool TfAbout::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
    return QDialog::eventFilter(watched, event);
  if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return true;
  if (watched == logo_) {
    if (type == QEvent::MouseButtonRelease && openHomePage_) openHomePage_();
    return true;
  }
  // Pressing shows the pressed picture; releasing closes the window.
  if (type == QEvent::MouseButtonPress && watched == ok_) {
    ok_->hide();
    okPressed_->show();
  } else if (type == QEvent::MouseButtonRelease) {
    accept();
  }
  return true;
}

// Return, keypad Enter and Space accept, the same as a click on OK.
void TfAbout::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      accept();
      return;
    default:
      QDialog::keyPressEvent(event);  // Escape closes
  }
}

void ShowAboutDialog(QWidget* parent, AppContext& ctx) {
  const std::string home = ctx.webRoot + "/";
  // The home page is webRoot plus "/", while the label and tooltip show webRoot alone. ctx is
  // captured by reference, and exec() returns only once the dialog has closed.
  TfAbout dialog([&ctx, home] { OpenInternetExplorer(ctx.shell, ctx.dialogs, ctx.log, home); },
                 QString::fromStdString(ctx.webRoot), parent);
  dialog.exec();
}

}  // namespace zd::ui
