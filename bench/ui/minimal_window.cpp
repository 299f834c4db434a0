// The yardstick of the start-up benchmark: the smallest Qt Widgets program that shows a window.
// Ends as soon as its window is exposed and prints the milliseconds since the process began.
#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include "start_clock.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.resize(718, 584);
  window.winId();  // Expose events go to the native window
  QuitOnFirstExpose quit(window.windowHandle());
  window.show();
  return QApplication::exec();
}
