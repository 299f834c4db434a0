#pragma once
// For the start-up benchmark: an event filter that prints the wall-clock time (CLOCK_REALTIME,
// nanoseconds) when the watched window is first exposed, then ends the program. The benchmark
// script takes the time before starting the process and subtracts.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <cstdio>
#include <ctime>

class QuitOnFirstExpose : public QObject {
 public:
  explicit QuitOnFirstExpose(QObject* window) { window->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Expose && !done_) {
      done_ = true;
      timespec now{};
      clock_gettime(CLOCK_REALTIME, &now);
      std::printf("exposed_at_ns %lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
      std::fflush(stdout);
      QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    }
    return false;
  }

 private:
  bool done_ = false;
};
