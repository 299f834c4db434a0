#pragma once
// The check for a newer program version: the worker TCheckUpdateThread (up to five attempts of
// getCurrentZoroduzoVersion, then ShowUpdateResult on the user-interface thread), the
// process-wide reference to the check most recently started (UpdateChecker), and a plain
// function for the command line.
//
// Lifetime: every check is held by a shared_ptr. The reference in UpdateChecker and anybody who
// waits for the check (the sign-in worker) each hold their own copy, so a check that has ended,
// or has been replaced by a newer one, is never freed under a waiter.
//
// Threads: Start, Terminate and the destructors may be called from any thread.
// WaitForRunning must not be called on the user-interface thread while a check may still hand its
// result to that thread (the sign-in worker calls it on its own thread).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/event_log.h"
#include "core/ports.h"
#include "service/service_proxy.h"

namespace zd {

// The program's own version 2.1.1 as a number; a service answer above it means a newer program.
inline constexpr int64_t kOwnVersionNumber = 211;

inline constexpr const char* kNewVersionCaption = "New version available";
inline constexpr const char* kNewVersionText =
    "An updated version of Drennix Zoroduzo is now available for download!\n\r"
    "Would you like to upgrade now?";
inline constexpr const char* kNoUpdateCaption = "No updates available";
inline constexpr const char* kNoUpdateText =
    "There is no updated version of Drennix Zoroduzo available now";
inline constexpr const char* kDownloadPagePath = "/zoroduzo";

// Whether the service's answer names a newer program (signed comparison: zero and negative
// answers are no update).
constexpr bool IsNewerVersion(int64_t latest) { return latest > kOwnVersionNumber; }

// Asks the service for the newest version by the retry rule: up to five attempts, each failure
// logged as "TCheckUpdateThread.Execute (N): message", 10 s between attempts through the clock.
// Returns the answer, or `current` when all five failed or `stop` was cancelled during a pause.
int64_t FetchLatestVersion(ServiceProxyHolder& proxy, EventLog& log, Clock& clock, int64_t current,
                           CancelToken* stop = nullptr);

// For the command line: one check without message boxes.
struct UpdateCheckReport {
  bool answered = false;  // the service answered one of the five attempts
  int64_t latest = kOwnVersionNumber;
  bool newer = false;  // IsNewerVersion(latest)
};
UpdateCheckReport CheckForUpdate(ServiceProxyHolder& proxy, EventLog& log, Clock& clock,
                                 CancelToken* stop = nullptr);

// What ShowUpdateResult did.
enum class UpdateOutcome {
  NewVersionDeclined,  // "New version available", No
  NewVersionOpened,    // "New version available", Yes: the download page was opened
  NoUpdateShown,       // "No updates available" (a check the user asked for)
  Silent,              // no newer version, automatic check
};

// Shows the result of a check: the Yes/No question for a newer version (Yes opens
// webRoot + "/zoroduzo"), otherwise the information box only for a check the user asked for.
// User-interface thread.
UpdateOutcome ShowUpdateResult(int64_t latest, bool byUser, Dialogs& dialogs, Shell& shell,
                               EventLog& log, const std::string& webRoot);

struct UpdateCheckDeps {
  ServiceProxyHolder& proxy;
  EventLog& log;
  Clock& clock;
  Dialogs& dialogs;
  Shell& shell;
  UiThread& ui;
  std::string webRoot;  // the service's web site root, no trailing "/"
};

// One update check, running from construction. Execute: FetchLatestVersion, store the answer in
// `latestVersion`, then hand ShowUpdateResult to the user-interface thread and wait until it has
// run. Terminate() ends a pause between attempts and the wait for the user-interface thread at
// once; a result not yet shown is then never shown.
class TCheckUpdateThread {
 public:
  TCheckUpdateThread(const UpdateCheckDeps& deps, std::atomic<int64_t>& latestVersion, bool byUser);
  ~TCheckUpdateThread();  // Terminate, then join (at most a call in flight is waited for)
  TCheckUpdateThread(const TCheckUpdateThread&) = delete;
  TCheckUpdateThread& operator=(const TCheckUpdateThread&) = delete;

  void Terminate();
  // Waits until Execute has ended (the result shown, or the check terminated).
  void WaitFor();
  bool Finished() const { return finished_.load(std::memory_order_acquire); }
  bool ByUser() const { return byUser_; }
  // What was shown; empty until finished, and when terminated before showing.
  std::optional<UpdateOutcome> Outcome() const;

 private:
  struct Handoff;  // shared with the step queued on the user-interface thread
  void Execute();

  UpdateCheckDeps deps_;
  std::atomic<int64_t>& latestVersion_;
  const bool byUser_;
  CancelToken stop_;
  std::shared_ptr<Handoff> handoff_;
  std::atomic<bool> finished_{false};
  mutable std::mutex mutex_;
  std::condition_variable finishedCv_;
  std::thread thread_;
};

// The process-wide update-thread reference and LatestVersion. Start() makes a new check the one
// that WaitForRunning waits for; earlier checks still running go on and show their results.
class UpdateChecker {
 public:
  explicit UpdateChecker(UpdateCheckDeps deps) : deps_(std::move(deps)) {}
  ~UpdateChecker();  // terminates every check still running

  // An automatic check (byUser false) or one the user asked for (true).
  std::shared_ptr<TCheckUpdateThread> Start(bool byUser);
  // Waits until the check most recently started has ended; returns at once when there is none.
  void WaitForRunning();
  // Terminates every running check (the program ends).
  void TerminateAll();
  std::shared_ptr<TCheckUpdateThread> Current() const;

  std::atomic<int64_t> LatestVersion{kOwnVersionNumber};

 private:
  UpdateCheckDeps deps_;
  mutable std::mutex mutex_;
  std::shared_ptr<TCheckUpdateThread> current_;
  std::vector<std::shared_ptr<TCheckUpdateThread>> running_;  // started, not yet reaped
};

}  // namespace zd
