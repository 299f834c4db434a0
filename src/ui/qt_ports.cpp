/*
 * Runs the engine's UI, dialog and shell ports on Qt's GUI thread. A call from another thread
 * becomes a CallEvent posted to a CallReceiver that lives on the application's thread. runSync
 * then waits on a shared CallDone that the event's destructor signals, whether the call ran or the
 * event was dropped. The dialogs and the shell both go through runSync, so their widgets and
 * desktop calls happen on the GUI thread only. The ThreadSanitizer marks pair a release before
 * each post with an acquire where the event is handled and destroyed.
 */
#include "ui/qt_ports.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QThread>
#include <QUrl>
#include <condition_variable>
#include <mutex>

#include "ui/queue_sync.h"

namespace zd::ui {

namespace {

// Wakes a poster that waits for its call; the call's event may end without running it.
struct CallDone {
  // Shared by the waiting poster and the event, since the event's destructor may run after the
  // call or without it.
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  void finish() {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
    cv.notify_all();
  }
  void wait() {
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate covers a finish() that comes before the wait, and spurious wakeups.
    cv.wait(lock, [this] { return done; });
  }
};

class CallEvent final : public QEvent {
 public:
  static QEvent::Type kind() {
    // Registered once per process; every CallEvent carries this type.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
  }
  CallEvent(std::function<void()> fn, std::shared_ptr<CallDone> done)
      : QEvent(kind()), fn_(std::move(fn)), done_(std::move(done)) {}
  ~CallEvent() override {
    QueueSyncAcquire();  // also when dropped unrun
    if (done_) done_->finish();
  }
  void run() {
    fn_();
    // The release after the call is what the poster's acquire after wait() pairs with.
    QueueSyncRelease();
  }

 private:
  std::function<void()> fn_;
  std::shared_ptr<CallDone> done_;
};

class CallReceiver final : public QObject {
 public:
  bool event(QEvent* e) override {
    // The acquire happens for every event the receiver gets, before its type is checked.
    QueueSyncAcquire();
    if (e->type() != CallEvent::kind()) return QObject::event(e);
    static_cast<CallEvent*>(e)->run();
    return true;
  }
};

}  // namespace

QtUiThread::QtUiThread() : receiver_(std::make_unique<CallReceiver>()) {
  // postEvent delivers on the receiver's thread; without an application the receiver stays on the
  // creating thread.
  if (auto* app = QCoreApplication::instance()) receiver_->moveToThread(app->thread());
}

QtUiThread::~QtUiThread() = default;

bool QtUiThread::isUiThread() const {
  return QCoreApplication::instance() &&
         QThread::currentThread() == QCoreApplication::instance()->thread();
}

void QtUiThread::runSync(std::function<void()> fn) {
  // On the GUI thread posting and waiting would block the loop that has to run the event, so the
  // call runs directly.
  if (isUiThread()) {
    fn();
    return;
  }
  std::exception_ptr error;
  auto done = std::make_shared<CallDone>();
  // Capturing by reference holds because runSync does not return before the event has been
  // destroyed.
  auto* event = new CallEvent(
      [&] {
        try {
          fn();
        } catch (...) {
          // The exception is carried back and rethrown on the calling thread, not thrown inside
          // Qt's event loop.
          error = std::current_exception();
        }
      },
      done);
  QueueSyncRelease();
  QCoreApplication::postEvent(receiver_.get(), event);
  done->wait();
  QueueSyncAcquire();
  if (error) std::rethrow_exception(error);
}

void QtUiThread::post(std::function<void()> fn) {
  // No CallDone: nobody waits for a posted call.
  auto* event = new CallEvent(std::move(fn), nullptr);
  QueueSyncRelease();
  QCoreApplication::postEvent(receiver_.get(), event);
}

DialogResult QtDialogs::show(const std::string& caption, const std::string& text, DialogIcon icon,
                             DialogButtons buttons) {
  DialogResult result = DialogResult::Ok;
  ui_.runSync([&] {
    QMessageBox::Icon qicon = icon == DialogIcon::Information ? QMessageBox::Information
                              : icon == DialogIcon::Question  ? QMessageBox::Question
                              : icon == DialogIcon::Warning   ? QMessageBox::Warning
                                                              : QMessageBox::Critical;
    // Any value other than Ok or OkCancel gets Yes and No; likewise any icon not listed becomes
    // Critical.
    QMessageBox::StandardButtons std = buttons == DialogButtons::Ok ? QMessageBox::Ok
                                       : buttons == DialogButtons::OkCancel
                                           ? QMessageBox::Ok | QMessageBox::Cancel
                                           : QMessageBox::Yes | QMessageBox::No;
    QMessageBox box(qicon, QString::fromStdString(caption), QString::fromStdString(text), std,
                    parent_.data());
    // Listed while open so that closeByCaption can find it; the erase after exec() also drops
    // entries whose boxes are gone.
    open_.emplace_back(&box);
    int answer = box.exec();
    std::erase_if(open_, [&](const QPointer<QMessageBox>& p) { return p.isNull() || p == &box; });
    switch (answer) {
      case QMessageBox::Cancel: result = DialogResult::Cancel; break;
      case QMessageBox::Yes: result = DialogResult::Yes; break;
      case QMessageBox::No: result = DialogResult::No; break;
      // A box closed by closeByCaption ends with Ok, so it answers Ok.
      default: result = DialogResult::Ok; break;
    }
  });
  return result;
}

void QtDialogs::closeByCaption(const std::string& caption) {
  // Posted rather than run synchronously, so the caller does not wait, and open_ is only touched
  // on the GUI thread.
  ui_.post([this, caption] {
    for (auto& box : open_)
      if (box && box->windowTitle() == QString::fromStdString(caption)) box->done(QMessageBox::Ok);
  });
}

bool QtShell::open(const std::string& target) {
  bool ok = false;
  ui_.runSync([&] {
    QString t = QString::fromStdString(target);
    // An existing local path becomes a file URL; any other text is parsed as a URL.
    QUrl url = QFileInfo::exists(t) ? QUrl::fromLocalFile(t) : QUrl(t);
    ok = url.isValid() && QDesktopServices::openUrl(url);
  });
  return ok;
}

}  // namespace zd::ui
