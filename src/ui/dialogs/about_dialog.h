#pragma once
// The About window TfAbout: borderless, the program's artwork (SVG) on a blue background,
// "Version 2.1.1", an OK picture that shows its pressed image while the mouse button is down
// and closes the window when it is released, and the logo opening the service's home page.
// Escape, Enter and Space close it too.
// GUI thread only.
#include <QDialog>
#include <functional>

class QLabel;

namespace zd::ui {

struct AppContext;

// Opens the About window modally.
void ShowAboutDialog(QWidget* parent, AppContext& ctx);

// A picture from the program's SVG artwork at `size` (device pixels follow the screen).
QPixmap SvgPixmap(const QString& resource, QSize size, qreal devicePixelRatio);

class TfAbout : public QDialog {
  Q_OBJECT
 public:
  // `openHomePage` runs when the logo is clicked; `webAddress` is shown under the maker's name.
  TfAbout(std::function<void()> openHomePage, const QString& webAddress, QWidget* parent = nullptr);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLabel* picture(const char* name, const QString& resource, QRect geometry);
  QLabel* text(const char* name, const QString& text, int pixelSize, bool bold, QColor colour,
               QRect geometry);

  std::function<void()> openHomePage_;
  QLabel* logo_ = nullptr;
  QLabel* ok_ = nullptr;
  QLabel* okPressed_ = nullptr;
};

}  // namespace zd::ui
