#include "ui/coordinator.h"
#include <QWidget>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QPointer>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zd::ui {

namespace {

// Counts workers across coordinators so that main() can let detached ones finish. Never
// destroyed: a detached worker may still signal it while the program exits.
struct LiveWorkers {
  std::mutex mutex;
  std::condition_variable cv;
  int count = 0;
};
LiveWorkers& Live() {
  static auto* live = new LiveWorkers;
  return *live;
}

// Hands steps to the GUI thread until closed. A step queued before the close but run after
// it is skipped, and the worker learns it through OperationCancelled.
class GatedUiThread final : public UiThread {
 public:
  explicit GatedUiThread(UiThread& inner) : inner_(inner) {}
  void close() { closed_ = true; }
  bool closed() const { return closed_.load(); }
  void runSync(std::function<void()> fn) override {
    if (closed_) throw OperationCancelled();
    bool ran = false;
    inner_.runSync([&] {
      if (closed_) return;
      ran = true;
      fn();
    });
    if (!ran) throw OperationCancelled();
  }
  void post(std::function<void()> fn) override {
    if (closed_) return;
    inner_.post([this, fn = std::move(fn)] {
      if (!closed_) fn();
    });
  }
  bool isUiThread() const override { return inner_.isUiThread(); }

 private:
  UiThread& inner_;
  std::atomic<bool> closed_{false};
};

// Message boxes that are no longer shown once the program ends: the answer is the cautious one.
class GatedDialogs final : public Dialogs {
 public:
  GatedDialogs(Dialogs& inner, GatedUiThread& gate) : inner_(inner), gate_(gate) {}
  DialogResult show(const std::string& caption, const std::string& text, DialogIcon icon,
                    DialogButtons buttons) override {
    if (gate_.closed())
      return buttons == DialogButtons::YesNo      ? DialogResult::No
             : buttons == DialogButtons::OkCancel ? DialogResult::Cancel
                                                  : DialogResult::Ok;
    return inner_.show(caption, text, icon, buttons);
  }
  void closeByCaption(const std::string& caption) override {
    if (!gate_.closed()) inner_.closeByCaption(caption);
  }

 private:
  Dialogs& inner_;
  GatedUiThread& gate_;
};

// The program's clock whose waits end when the program stops.
class StoppableClock final : public Clock {
 public:
  StoppableClock(Clock& inner, CancelToken& stop) : inner_(inner), stop_(stop) {}
  std::chrono::system_clock::time_point now() override { return inner_.now(); }
  int64_t monotonicMs() override { return inner_.monotonicMs(); }
  bool sleep(std::chrono::milliseconds ms, CancelToken* token) override {
    if (stop_.cancelled()) return false;
    if (token && token->cancelled()) return false;
    // Wait in short steps so that either token ends the wait promptly.
    const auto step = std::chrono::milliseconds(50);
    while (ms.count() > 0) {
      const auto part = std::min(ms, step);
      if (!inner_.sleep(part, &stop_)) return false;
      if (token && token->cancelled()) return false;
      ms -= part;
    }
    return true;
  }

 private:
  Clock& inner_;
  CancelToken& stop_;
};

}  // namespace

struct Coordinator::Engine {
  // The hooks reach the coordinator only on the GUI thread through the gate, so never after
  // shutdown (which comes before the coordinator goes).
  Engine(AppContext& ctx, BrowserView& view, Coordinator* owner)
      : ui(ctx.uiThread),
        dialogs(ctx.dialogs, ui),
        clock(ctx.clock, stop),
        browser(BrowserDeps{
            account, limits, ctx.session, ctx.ServiceProxy, ctx.log, clock, dialogs, ui, view,
            LocaleDecimalSeparatorChar(),
            [owner]() -> int64_t {
              return owner->savedUploadFolder ? owner->savedUploadFolder() : 0;
            },
            [owner] {
              if (owner->checkForResume) owner->checkForResume();
            },
            [owner] {
              if (owner->afterLoad) owner->afterLoad();
            }}) {}
  static char LocaleDecimalSeparatorChar();

  CancelToken stop;
  GatedUiThread ui;
  GatedDialogs dialogs;
  StoppableClock clock;
  AccountData account;
  AccountLimits limits;
  AccountBrowser browser;
};

char Coordinator::Engine::LocaleDecimalSeparatorChar() {
  const QString point = QLocale().decimalPoint();
  return point.size() == 1 && point.at(0).unicode() < 128 ? char(point.at(0).unicode()) : '.';
}

struct Coordinator::Worker {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>>(false);
};

Coordinator::Coordinator(AppContext& ctx, BrowserView& view, QObject* parent)
    : QObject(parent), ctx_(ctx), engine_(std::make_shared<Engine>(ctx, view, this)) {}

Coordinator::~Coordinator() { shutdown(); }

AccountData& Coordinator::account() { return engine_->account; }
AccountLimits& Coordinator::limits() { return engine_->limits; }
AccountBrowser& Coordinator::browser() { return engine_->browser; }
UiThread& Coordinator::workerUi() { return engine_->ui; }
Dialogs& Coordinator::workerDialogs() { return engine_->dialogs; }
Clock& Coordinator::workerClock() { return engine_->clock; }
CancelToken& Coordinator::stopToken() { return engine_->stop; }
bool Coordinator::isShutDown() const { return engine_->ui.closed(); }

int Coordinator::runningWorkers() const {
  int n = 0;
  for (const auto& w : workers_) n += w->finished->load() ? 0 : 1;
  return n;
}

void Coordinator::runWorker(std::function<void()> work, std::function<void(QString)> done) {
  if (isShutDown()) return;
  auto worker = std::make_unique<Worker>();
  {
    std::lock_guard<std::mutex> lock(Live().mutex);
    ++Live().count;
  }
  QPointer<Coordinator> self(this);
  std::shared_ptr<Engine> engine = engine_;  // keeps the engine alive for a detached worker
  auto finished = worker->finished;
  worker->thread = std::thread([self, engine, finished, work = std::move(work),
                                done = std::move(done)]() mutable {
    QString error;
    try {
      work();
    } catch (const OperationCancelled&) {
      error = QStringLiteral("Operation cancelled");
    } catch (const std::exception& e) {
      error = QString::fromStdString(e.what());
    }
    finished->store(true);
    // The reply to the window goes through the gate: after shutdown nothing reaches it.
    engine->ui.post([self, done = std::move(done), error] {
      if (!self) return;
      self->reap();
      if (done) done(error);
    });
    engine.reset();
    {
      std::lock_guard<std::mutex> lock(Live().mutex);
      --Live().count;
    }
    Live().cv.notify_all();
  });
  workers_.push_back(std::move(worker));
}

void Coordinator::reap() {
  // Finished workers have left their function; join returns at once.
  for (auto it = workers_.begin(); it != workers_.end();) {
    if ((*it)->finished->load()) {
      if ((*it)->thread.joinable()) (*it)->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

void Coordinator::shutdown() {
  engine_->ui.close();
  engine_->stop.cancel();
  // No join of a worker that may still wait for this thread: running ones are detached.
  for (auto& w : workers_) {
    if (!w->thread.joinable()) continue;
    if (w->finished->load())
      w->thread.join();
    else
      w->thread.detach();
  }
  workers_.clear();
}

bool Coordinator::WaitForDetachedWorkers(int ms) {
  QElapsedTimer timer;
  timer.start();
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(Live().mutex);
      if (Live().count == 0) return true;
      Live().cv.wait_for(lock, std::chrono::milliseconds(20));
      if (Live().count == 0) return true;
    }
    if (timer.elapsed() >= ms) return false;
    // A worker may be waiting for a step queued to this thread; running it lets the worker
    // see the closed gate and end.
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
  }
}

}  // namespace zd::ui
