#include "service/update_check.h"

#include "core/browser_launcher.h"
#include "service/call_retry.h"

namespace zd {

int64_t FetchLatestVersion(ServiceProxyHolder& proxy, EventLog& log, Clock& clock, int64_t current,
                           CancelToken* stop) {
  try {
    return CallWithRetries(
        log, clock, "TCheckUpdateThread.Execute", "getCurrentZoroduzoVersion",
        [&] {
          auto p = proxy.get();
          if (!p) throw ServiceError("No service proxy");
          return p->getCurrentZoroduzoVersion();
        },
        stop);
  } catch (const std::exception&) {
    // Every attempt is logged already; the version known so far stays.
    return current;
  }
}

UpdateCheckReport CheckForUpdate(ServiceProxyHolder& proxy, EventLog& log, Clock& clock,
                                 CancelToken* stop) {
  // A sentinel that no service answers tells "all attempts failed" from a real answer of 211.
  constexpr int64_t kNoAnswer = INT64_MIN;
  UpdateCheckReport r;
  const int64_t v = FetchLatestVersion(proxy, log, clock, kNoAnswer, stop);
  r.answered = v != kNoAnswer;
  r.latest = r.answered ? v : kOwnVersionNumber;
  r.newer = IsNewerVersion(r.latest);
  return r;
}

UpdateOutcome ShowUpdateResult(int64_t latest, bool byUser, Dialogs& dialogs, Shell& shell,
                               EventLog& log, const std::string& webRoot) {
  if (IsNewerVersion(latest)) {
    if (dialogs.show(kNewVersionCaption, kNewVersionText, DialogIcon::Question,
                     DialogButtons::YesNo) != DialogResult::Yes)
      return UpdateOutcome::NewVersionDeclined;
    OpenInternetExplorer(shell, dialogs, log, webRoot + kDownloadPagePath);
    return UpdateOutcome::NewVersionOpened;
  }
  if (!byUser) return UpdateOutcome::Silent;
  dialogs.show(kNoUpdateCaption, kNoUpdateText, DialogIcon::Information, DialogButtons::Ok);
  return UpdateOutcome::NoUpdateShown;
}

// ---------------------------------------------------------------------------------------------

// The result step queued on the user-interface thread and the worker waiting for it share this.
// A terminated check never shows its result: the step looks at `cancelled` before it runs.
struct TCheckUpdateThread::Handoff {
  std::mutex mutex;
  std::condition_variable cv;
  bool cancelled = false;
  bool started = false;
  bool done = false;
  std::optional<UpdateOutcome> outcome;
};

TCheckUpdateThread::TCheckUpdateThread(const UpdateCheckDeps& deps,
                                       std::atomic<int64_t>& latestVersion, bool byUser)
    : deps_(deps),
      latestVersion_(latestVersion),
      byUser_(byUser),
      handoff_(std::make_shared<Handoff>()) {
  thread_ = std::thread([this] { Execute(); });
}

TCheckUpdateThread::~TCheckUpdateThread() {
  Terminate();
  if (thread_.joinable()) thread_.join();
}

void TCheckUpdateThread::Terminate() {
  stop_.cancel();
  {
    std::lock_guard<std::mutex> lock(handoff_->mutex);
    handoff_->cancelled = true;
  }
  handoff_->cv.notify_all();
}

void TCheckUpdateThread::WaitFor() {
  std::unique_lock<std::mutex> lock(mutex_);
  finishedCv_.wait(lock, [this] { return Finished(); });
}

std::optional<UpdateOutcome> TCheckUpdateThread::Outcome() const {
  if (!Finished()) return std::nullopt;
  std::lock_guard<std::mutex> lock(handoff_->mutex);
  return handoff_->outcome;
}

void TCheckUpdateThread::Execute() {
  const int64_t latest =
      FetchLatestVersion(deps_.proxy, deps_.log, deps_.clock, latestVersion_.load(), &stop_);
  latestVersion_.store(latest);
  if (!stop_.cancelled()) {
    // The step gets copies of everything it reads, so it may run after this object is gone;
    // the references in deps_ are to the program's long-lived objects.
    auto h = handoff_;
    UpdateCheckDeps d = deps_;
    const bool byUser = byUser_;
    deps_.ui.post([h, d, latest, byUser] {
      {
        std::lock_guard<std::mutex> lock(h->mutex);
        if (h->cancelled) return;
        h->started = true;
      }
      const UpdateOutcome o =
          ShowUpdateResult(latest, byUser, d.dialogs, d.shell, d.log, d.webRoot);
      {
        std::lock_guard<std::mutex> lock(h->mutex);
        h->outcome = o;
        h->done = true;
      }
      h->cv.notify_all();
    });
    std::unique_lock<std::mutex> lock(h->mutex);
    h->cv.wait(lock, [&] { return h->done || h->cancelled; });
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finished_.store(true, std::memory_order_release);
  }
  finishedCv_.notify_all();
}

// ---------------------------------------------------------------------------------------------

UpdateChecker::~UpdateChecker() { TerminateAll(); }

std::shared_ptr<TCheckUpdateThread> UpdateChecker::Start(bool byUser) {
  std::vector<std::shared_ptr<TCheckUpdateThread>> ended;
  std::shared_ptr<TCheckUpdateThread> check;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Checks that have ended are released outside the lock (their threads are joined there).
    for (auto it = running_.begin(); it != running_.end();) {
      if ((*it)->Finished()) {
        ended.push_back(std::move(*it));
        it = running_.erase(it);
      } else {
        ++it;
      }
    }
    check = std::make_shared<TCheckUpdateThread>(deps_, LatestVersion, byUser);
    running_.push_back(check);
    current_ = check;
  }
  return check;
}

void UpdateChecker::WaitForRunning() {
  // A copy of the handle: the check stays alive while this waits, whatever the reference does.
  std::shared_ptr<TCheckUpdateThread> check = Current();
  if (check) check->WaitFor();
}

std::shared_ptr<TCheckUpdateThread> UpdateChecker::Current() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_;
}

void UpdateChecker::TerminateAll() {
  std::vector<std::shared_ptr<TCheckUpdateThread>> all;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    all.swap(running_);
    current_.reset();
  }
  for (auto& c : all) c->Terminate();
  all.clear();  // joins; only a call in flight is still waited for
}

}  // namespace zd
