#pragma once
// Parts of the borderless windows drawn from pictures (login and loading windows): a picture,
// a picture button with its pressed picture, a picture check box, and a text link. The
// pictures are SVG files from the program's resources, painted at the widget's size, so they
// stay sharp at any device pixel ratio. Buttons, the check box and links are real buttons:
// reachable with Tab, announced to screen readers with their accessible name, acting on
// Space (on release, as every button) and on Enter (on key press).
// GUI thread only.
#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

class QSvgRenderer;

namespace zd::ui {

// The renderer of a resource picture; loaded once per path and kept for the process.
QSvgRenderer* SkinPicture(const QString& path);

// A picture that does nothing by itself; the window filters its mouse presses (moving).
// With setClickable(true) it shows the hand cursor and emits clicked() on a left click.
class SvgPicture : public QWidget {
  Q_OBJECT
 public:
  SvgPicture(const QString& path, QWidget* parent);
  void setClickable(bool value);

 signals:
  void clicked();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  QString path_;
  bool clickable_ = false;
  bool pressed_ = false;
};

// A button drawn from a picture, with a second picture while it is held down (mouse, Space)
// or while the window shows it pressed (setShownPressed, the Enter key).
class PictureButton : public QAbstractButton {
  Q_OBJECT
 public:
  PictureButton(const QString& normal, const QString& pressed, const QString& accessibleName,
                QWidget* parent);
  void setShownPressed(bool value);
  bool showsPressed() const { return isDown() || shownPressed_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  QString normal_, pressed_;
  bool shownPressed_ = false;
};

// A check box drawn from two pictures (checkable button: screen readers see a check box).
class PictureCheck : public QAbstractButton {
  Q_OBJECT
 public:
  PictureCheck(const QString& unchecked, const QString& checked, const QString& accessibleName,
               QWidget* parent);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  QString unchecked_, checked_;
};

// A text link: hand cursor, its colour, grey when disabled, underlined always or only while
// the mouse is over it or it has the keyboard focus.
class LinkButton : public QAbstractButton {
  Q_OBJECT
 public:
  LinkButton(const QString& text, const QFont& font, const QColor& color, bool alwaysUnderlined,
             QWidget* parent);
  QSize sizeHint() const override;
  bool underlined() const { return alwaysUnderlined_ || hovered_ || hasFocus(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  QColor color_;
  bool alwaysUnderlined_;
  bool hovered_ = false;
};

// Tahoma where the desktop has it, else the desktop's sans-serif face, at `points`.
QFont SkinFont(double points, bool bold = false, bool underline = false);

}  // namespace zd::ui
