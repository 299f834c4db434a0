/*
 * Small painted controls for the skinned windows. SvgPicture, PictureButton and PictureCheck draw
 * SVG files through one shared renderer cache, stretched over the whole widget. LinkButton draws
 * its own text as a link. The picture button and the link click on Enter, while the picture check
 * box passes Enter on to its window. SkinFont yields Tahoma when it is installed and the system's
 * general font otherwise.
 */
#include "ui/dialogs/skin_parts.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QSvgRenderer>

namespace zd::ui {

QSvgRenderer* SkinPicture(const QString& path) {
  // A handful of small pictures, parsed once. The application object owns them, so they go
  // with it; an entry leaves the cache when its renderer is destroyed.
  static QHash<QString, QSvgRenderer*> cache;
  auto it = cache.find(path);
  // Within the renderer's lifetime, a path always returns the same renderer, so each file is
  // parsed once.
  if (it != cache.end()) return *it;
  auto* r = new QSvgRenderer(path, QCoreApplication::instance());
  // The picture is stretched to the target rectangle instead of keeping its proportions.
  r->setAspectRatioMode(Qt::IgnoreAspectRatio);
  cache.insert(path, r);
  // Removing the entry on destruction keeps the cache from handing out a deleted renderer once the
  // application object is gone.
  QObject::connect(r, &QObject::destroyed, [path] { cache.remove(path); });
  return r;
}

QFont SkinFont(double points, bool bold, bool underline) {
  QFont f = QFontDatabase::hasFamily("Tahoma")
                ? QFont("Tahoma")
                : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  f.setPointSizeF(points);
  f.setBold(bold);
  f.setUnderline(underline);
  return f;
}

namespace {

void PaintPicture(QWidget* w, const QString& path) {
  QPainter p(w);
  p.setRenderHint(QPainter::Antialiasing);
  SkinPicture(path)->render(&p, QRectF(w->rect()));
}

// A dotted frame around a control that has the keyboard focus.
void PaintFocus(QWidget* w) {
  // The frame is drawn only while focused, and callers paint it after the picture so it lies on
  // top.
  if (!w->hasFocus()) return;
  QPainter p(w);
  QStyleOptionFocusRect o;
  o.initFrom(w);
  o.rect = w->rect();
  w->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &o, &p, w);
}

bool IsEnter(const QKeyEvent* e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }

}  // namespace

// ---------------------------------------------------------------------------------------------

SvgPicture::SvgPicture(const QString& path, QWidget* parent) : QWidget(parent), path_(path) {}

void SvgPicture::setClickable(bool value) {
  clickable_ = value;
  setCursor(value ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void SvgPicture::paintEvent(QPaintEvent*) { PaintPicture(this, path_); }

void SvgPicture::mousePressEvent(QMouseEvent* e) {
  if (clickable_ && e->button() == Qt::LeftButton) {
    pressed_ = true;
    e->accept();
    return;
  }
  // An ignored press travels on to the parent widget.
  e->ignore();  // the window's filter may move the window
}

void SvgPicture::mouseReleaseEvent(QMouseEvent* e) {
  // A click needs a left press on this widget and a release inside it, so dragging off before
  // release cancels it.
  const bool click = clickable_ && pressed_ && e->button() == Qt::LeftButton &&
                     rect().contains(e->position().toPoint());
  // pressed_ is reset on every release, so a release without a press of its own never clicks.
  pressed_ = false;
  if (click) emit clicked();
}

// ---------------------------------------------------------------------------------------------

PictureButton::PictureButton(const QString& normal, const QString& pressed,
                             const QString& accessibleName, QWidget* parent)
    : QAbstractButton(parent), normal_(normal), pressed_(pressed) {
  setAccessibleName(accessibleName);
  setToolTip(accessibleName);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
}

void PictureButton::setShownPressed(bool value) {
  // A repaint is requested only when the shown state actually changes.
  if (shownPressed_ == value) return;
  shownPressed_ = value;
  update();
}

// The preferred size is the normal picture's own SVG size.
QSize PictureButton::sizeHint() const { return SkinPicture(normal_)->defaultSize(); }

void PictureButton::paintEvent(QPaintEvent*) {
  PaintPicture(this, showsPressed() ? pressed_ : normal_);
  PaintFocus(this);
}

void PictureButton::keyPressEvent(QKeyEvent* e) {
  if (IsEnter(e)) {
    // Auto-repeat is ignored, so holding Enter clicks once.
    if (!e->isAutoRepeat()) click();
    return;
  }
  QAbstractButton::keyPressEvent(e);
}

// ---------------------------------------------------------------------------------------------

PictureCheck::PictureCheck(const QString& unchecked, const QString& checked,
                           const QString& accessibleName, QWidget* parent)
    : QAbstractButton(parent), unchecked_(unchecked), checked_(checked) {
  setCheckable(true);
  setAccessibleName(accessibleName);
  setFocusPolicy(Qt::StrongFocus);
}

QSize PictureCheck::sizeHint() const { return SkinPicture(unchecked_)->defaultSize(); }

void PictureCheck::paintEvent(QPaintEvent*) {
  PaintPicture(this, isChecked() ? checked_ : unchecked_);
  PaintFocus(this);
}

void PictureCheck::keyPressEvent(QKeyEvent* e) {
  if (IsEnter(e)) {
    // The ignored event goes on to the parent, so the window can act on Enter.
    e->ignore();  // Enter belongs to the window (sign in), not to the check box
    return;
  }
  QAbstractButton::keyPressEvent(e);
}

// ---------------------------------------------------------------------------------------------

LinkButton::LinkButton(const QString& text, const QFont& font, const QColor& color,
                       bool alwaysUnderlined, QWidget* parent)
    : QAbstractButton(parent), color_(color), alwaysUnderlined_(alwaysUnderlined) {
  setText(text);
  setFont(font);
  setAccessibleName(text);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  // The widget takes its preferred size at once, so it fits its text even when placed without a
  // layout.
  resize(sizeHint());
}

QSize LinkButton::sizeHint() const {
  QFontMetrics m(font());
  // For example, a text advance of 60 and a font height of 14 give 62x15; the extra width covers
  // the one-pixel left inset used when painting.
  return QSize(m.horizontalAdvance(text()) + 2, m.height() + 1);
}

void LinkButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QFont f = font();
  f.setUnderline(underlined());
  p.setFont(f);
  // A disabled link is drawn in a fixed colour instead of its own.
  p.setPen(isEnabled() ? color_ : QColor(172, 180, 192));
  p.drawText(rect().adjusted(1, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
}

void LinkButton::keyPressEvent(QKeyEvent* e) {
  if (IsEnter(e)) {
    if (!e->isAutoRepeat()) click();
    return;
  }
  QAbstractButton::keyPressEvent(e);
}

void LinkButton::enterEvent(QEnterEvent* e) {
  // The repaint shows the changed hover state at once.
  hovered_ = true;
  update();
  QAbstractButton::enterEvent(e);
}

void LinkButton::leaveEvent(QEvent* e) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(e);
}

}  // namespace zd::ui
