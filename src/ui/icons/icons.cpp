#include "ui/icons/icons.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSvgRenderer>

#include "browser/file_types.h"

static void InitResourcesOutsideNamespace() {
  Q_INIT_RESOURCE(theme_icons);
  Q_INIT_RESOURCE(app_icons);
}

namespace zd::ui {

void InitIconResources() {
  static const bool done = [] {
    InitResourcesOutsideNamespace();
    return true;
  }();
  Q_UNUSED(done);
}

namespace {

// The bundled navigation arrows and the refresh picture are grey line drawings that read as
// disabled next to the coloured icons; a blue tint tells the enabled ones apart. (Qt derives
// the disabled look from the tinted picture.)
bool NeedsTint(const QString& name) {
  return name == QLatin1String("go-previous") || name == QLatin1String("go-next") ||
         name == QLatin1String("go-up") || name == QLatin1String("view-refresh") ||
         name == QLatin1String("go-jump");
}

QPixmap Tinted(const QString& path) {
  QPixmap pm(path);
  QPainter p(&pm);
  p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
  p.fillRect(pm.rect(), QColor(0x1c, 0x6b, 0xd0, 150));
  return pm;
}

}  // namespace

QIcon ThemeIcon(const QString& name) {
  InitIconResources();
  static QHash<QString, QIcon> cache;
  auto it = cache.constFind(name);
  if (it != cache.constEnd()) return *it;
  QIcon bundled;
  for (const char* size : {"16x16", "24x24", "32x32"}) {
    const QString path = QStringLiteral(":/theme/%1/%2.png").arg(QLatin1String(size), name);
    if (!QFile::exists(path)) continue;
    if (NeedsTint(name))
      bundled.addPixmap(Tinted(path));
    else
      bundled.addFile(path);
  }
  QIcon icon = QIcon::fromTheme(name, bundled);
  cache.insert(name, icon);
  return icon;
}

namespace {

// Freedesktop icon names for the indexes of the shared image list.
QString ImageListName(int index) {
  switch (index) {
    case kImageFolder:
    case kImageSharedFolder:
    case kImageOpenSharedFolder:
      return QStringLiteral("folder");
    case kImageRoot:
      return QStringLiteral("folder-remote");
    case kImageUploadState46:
      return QStringLiteral("appointment-soon");
    case kImageUploadState47:
      return QStringLiteral("go-top");
    case kImageCheckMark:
      return QStringLiteral("emblem-default");
    case kImageRedCross:
      return QStringLiteral("process-stop");
    case kImageArrowDown:
      return QStringLiteral("go-down");
    case kImageArrowUp:
      return QStringLiteral("go-up");
    case kImagePencil:
      return QStringLiteral("accessories-text-editor");
    default:
      break;
  }
  // Extensions 7..45 in the order of the image table.
  static const char* const kByExtension[] = {
      "video-x-generic",           // .avi
      "image-x-generic",           // .bmp
      "x-office-document",         // .doc
      "text-x-generic",            // .eml
      "application-x-executable",  // .exe
      "video-x-generic",           // .fla
      "image-x-generic",           // .gif
      "text-html",                 // .htm
      "text-html",                 // .html
      "text-x-generic",            // .ini
      "image-x-generic",           // .jpg
      "x-office-spreadsheet",      // .mdb
      "audio-x-generic",           // .mid
      "video-x-generic",           // .mov
      "audio-x-generic",           // .mp3
      "video-x-generic",           // .mpeg
      "video-x-generic",           // .mpg
      "text-x-generic",            // .nfo
      "audio-x-generic",           // .ogg
      "x-office-document",         // .pdf
      "image-x-generic",           // .png
      "x-office-presentation",     // .pps
      "x-office-presentation",     // .ppt
      "image-x-generic",           // .psd
      "audio-x-generic",           // .ra
      "audio-x-generic",           // .ram
      "package-x-generic",         // .rar
      "video-x-generic",           // .rm
      "video-x-generic",           // .rmvb
      "x-office-document",         // .rtf
      "video-x-generic",           // .swf
      "image-x-generic",           // .tif
      "image-x-generic",           // .tiff
      "text-x-generic",            // .txt
      "audio-x-generic",           // .wav
      "audio-x-generic",           // .wma
      "video-x-generic",           // .wmv
      "x-office-spreadsheet",      // .xls
      "package-x-generic",         // .zip
  };
  static_assert(std::size(kByExtension) == kImageLastExtension - kImageFirstExtension + 1);
  if (index >= kImageFirstExtension && index <= kImageLastExtension)
    return QLatin1String(kByExtension[index - kImageFirstExtension]);
  return QStringLiteral("text-x-generic");  // "file", "file_public", "generic" and the rest
}

QPixmap RenderSvg(const QString& path, int size) {
  QSvgRenderer renderer(path);
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  renderer.render(&p);
  return pm;
}

}  // namespace

QIcon ImageListIcon(int index) {
  if (index < 0) return {};
  static QHash<int, QIcon> cache;
  auto it = cache.constFind(index);
  if (it != cache.constEnd()) return *it;
  QIcon icon = ThemeIcon(ImageListName(index));
  cache.insert(index, icon);
  return icon;
}

QIcon RenameColumnIcon() { return ThemeIcon(QStringLiteral("accessories-text-editor")); }
QIcon DeleteColumnIcon() { return ThemeIcon(QStringLiteral("edit-delete")); }

QIcon AppIcon() {
  InitIconResources();
  static const QIcon icon = [] {
    QIcon i;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) i.addPixmap(RenderSvg(":/app/zoroduzo.svg", size));
    return i;
  }();
  return icon;
}

QList<QIcon> TrayFrames() {
  // The application's cloud with an arrow that climbs while an upload runs: frame 0 shows the
  // arrow at rest, frames 1..5 move it up step by step with a growing progress ring.
  InitIconResources();
  static const QList<QIcon> frames = [] {
    QList<QIcon> list;
    for (int frame = 0; frame < 6; ++frame) {
      QIcon icon;
      for (int size : {16, 22, 24, 32, 48}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal s = size / 32.0;
        p.scale(s, s);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2b, 0x74, 0xcf));
        p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
        QPainterPath cloud;
        cloud.addEllipse(QRectF(5, 12, 10, 10));
        cloud.addEllipse(QRectF(10, 7, 13, 13));
        cloud.addEllipse(QRectF(18, 11, 10, 10));
        cloud.addRect(QRectF(10, 16, 13, 6));
        p.setBrush(Qt::white);
        p.drawPath(cloud.simplified());
        const qreal lift = frame == 0 ? 0 : (frame - 1) * 2.0;
        QPainterPath arrow;
        arrow.moveTo(16, 11 - lift);
        arrow.lineTo(22, 18 - lift);
        arrow.lineTo(18.5, 18 - lift);
        arrow.lineTo(18.5, 27 - lift);
        arrow.lineTo(13.5, 27 - lift);
        arrow.lineTo(13.5, 18 - lift);
        arrow.lineTo(10, 18 - lift);
        arrow.closeSubpath();
        p.setBrush(QColor(0xf0, 0x7b, 0x16));
        p.setPen(QPen(QColor(0xb4, 0x53, 0x0b), 1));
        p.drawPath(arrow);
        if (frame > 0) {
          p.setPen(QPen(QColor(0x7c, 0xff, 0x5a), 2.5));
          p.setBrush(Qt::NoBrush);
          p.drawArc(QRectF(3, 3, 26, 26), 90 * 16, -frame * 72 * 16);
        }
        p.end();
        icon.addPixmap(pm);
      }
      list.append(icon);
    }
    return list;
  }();
  return frames;
}

QString IconLicenceResource() {
  InitIconResources();
  const QString path = QStringLiteral(":/theme/COPYING-icons.txt");
  return QFile::exists(path) ? path : QString();
}

}  // namespace zd::ui
