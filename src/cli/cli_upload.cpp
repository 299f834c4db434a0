// Upload commands: "upload" adds paths and uploads them into a folder of the account, or
// resumes the saved process when no path is given; "resume" resumes the saved process.
//
// The list, the resume record and the options live in the same per-user files as the
// desktop program's, so a process stopped in one front resumes in the other.
//
// Output: one line per entry outcome on standard output ("Uploaded successfully  PATH"); on a
// terminal a live progress line on standard error (uploaded, percent, rate, time left, current
// file), otherwise a plain progress line at each refresh; the closing summary.
// Ctrl-C stops the process at once, asking nothing; it stays resumable. A second Ctrl-C ends
// the program without waiting for a service call in flight.
//
// Exit codes (cli.h): 0 everything uploaded; 1 the process could not start or was broken off by
// errors; 2 usage; 3 sign-in; 4 ended with failed or missing entries; 130 stopped by Ctrl-C.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <thread>

#include "cli/cli.h"
#include "cli/cli_session.h"
#include "upload/progress.h"
#include "upload/resume_sessions.h"
#include "upload/upload_driver.h"
#include "upload/upload_list.h"
#include "upload/upload_list_file.h"

namespace zd::cli {
namespace {

volatile std::sig_atomic_t g_interrupted = 0;
// The first Ctrl-C stops the process; a second one ends the program at once (the list and the
// resume record on disk are whole at every moment, so nothing is lost that the stop would keep).
extern "C" void OnInterrupt(int) {
  if (g_interrupted) _exit(kExitStopped);
  g_interrupted = 1;
}

std::string EntryPath(UploadState& state, int32_t index) {
  auto lock = state.lock();
  if (index < 0 || index >= static_cast<int32_t>(state.arrayTItemToUpload.size())) return {};
  return state.arrayTItemToUpload[index].Path;
}

// The progress line and the entry lines. Called on the headless user-interface thread only.
class CliProgress {
 public:
  explicit CliProgress(UploadState& state) : state_(state), live_(isatty(STDERR_FILENO) == 1) {}
  void clearLine() {
    if (live_ && shown_) std::cerr << "\r\033[K" << std::flush;
    shown_ = false;
  }
  // One line per outcome; the entry being sent becomes the progress line's file.
  void entry(int32_t index, EntryState s) {
    switch (s) {
      case EntryState::Queued:
      case EntryState::Uploading:
        current_ = EntryPath(state_, index);
        return;
      case EntryState::Idle:
      case EntryState::IdleDone:
      case EntryState::CheckingMd5:
        return;
      default:
        break;
    }
    clearLine();
    std::cout << StateText(s) << "  " << EntryPath(state_, index) << std::endl;
  }
  void progress(const ProgressDisplay& d) {
    if (d.TimeLeft == "0 sec" && d.Uploaded == kZeroProgressText) return;  // the zero display
    std::string line = "Uploaded " + d.Uploaded + ", " + d.TransferRate + ", time left " +
                       d.TimeLeft + ", " + current_;
    if (live_) {
      std::cerr << "\r\033[K" << line.substr(0, 200) << std::flush;
      shown_ = true;
    } else {
      std::cerr << line << std::endl;
    }
  }

 private:
  UploadState& state_;
  bool live_;
  bool shown_ = false;
  std::string current_;
};

class CliUploadView final : public NullUploadListView {
 public:
  explicit CliUploadView(CliProgress& p) : p_(p) {}
  void setRowState(int32_t entryIndex, EntryState s) override { p_.entry(entryIndex, s); }

 private:
  CliProgress& p_;
};

class CliUploadWindow final : public NullUploadWindow {
 public:
  explicit CliUploadWindow(CliProgress& p) : p_(p) {}
  void setProgress(const ProgressDisplay& d) override { p_.progress(d); }
  void processEnded(const UploadOutcome&) override { p_.clearLine(); }

 private:
  CliProgress& p_;
};

int ExitCodeOf(const UploadOutcome& o) {
  switch (o.end) {
    case UploadOutcome::End::Stopped:
      return kExitStopped;
    case UploadOutcome::End::Aborted:
    case UploadOutcome::End::Error:
    case UploadOutcome::End::None:
      return kExitFailed;
    case UploadOutcome::End::Completed:
      return o.FailedCount == 0 && o.MissingCount == 0 ? kExitOk : kExitUploadFailures;
  }
  return kExitFailed;
}

int RunUpload(CliContext& ctx, bool resumeOnly) {
  auto env = MakeCliEnv(ctx);
  std::optional<std::string> to;
  bool abandon = false;
  std::vector<std::string> paths;
  for (size_t i = 0; i < ctx.args.size(); ++i) {
    const std::string& a = ctx.args[i];
    if (!resumeOnly && a == "--to" && i + 1 < ctx.args.size()) {
      to = ctx.args[++i];
    } else if (!resumeOnly && a == "--abandon") {
      abandon = true;
    } else if (!resumeOnly && a.rfind("--", 0) != 0) {
      paths.push_back(a);
    } else {
      std::cerr << "usage: zoroduzo-cli "
                << (resumeOnly ? "resume" : "upload [--to FOLDER-PATH] [--abandon] [PATH...]")
                << std::endl;
      return kExitUsage;
    }
  }
  if (int rc = SignIn(*env); rc != kExitOk) return rc;
  if (int rc = LoadAccountData(*env); rc != kExitOk) return rc;

  UploadState state;
  CliProgress out(state);
  CliUploadView view(out);
  CliUploadWindow window(out);
  UploadContext uctx{state,      view,        env->log,     *env->dialogs, env->ui,
                     env->clock, env->limits, env->session, env->proxy,    env->paths};
  ResumeSessions resume(uctx);
  UploadList list(uctx, &resume);
  UploadEngine engine(uctx, list, resume, env->options, window);

  int rc = kExitOk;
  int64_t savedTarget = 0;
  env->ui.runSync([&] {
    GetUploadList(uctx, list);
    resume.CheckForResume();
    auto lock = state.lock();
    if (!state.arrayTItemToUpload.empty()) savedTarget = state.arrayTItemToUpload[0].TargetFolderId;
  });
  const bool unfinished = state.UploadUnfinished;

  if (paths.empty()) {
    if (!unfinished) {
      std::cerr << "There is no unfinished upload process to resume." << std::endl;
      return resumeOnly ? kExitFailed : kExitUsage;
    }
    if (to) {
      std::cerr << "--to needs a path to upload; a resumed process keeps its folder." << std::endl;
      return kExitUsage;
    }
    if (savedTarget > 0) {
      env->limits.CurrentFolderId = savedTarget;
    } else if (auto top = ResolveFolderPath(*env, "/")) {
      env->limits.CurrentFolderId = *top;
    }
  } else {
    if (unfinished && !abandon) {
      std::cerr << "The last upload process was not completed. Resume it with \"zoroduzo-cli "
                   "resume\", or add --abandon to give it up."
                << std::endl;
      return kExitFailed;
    }
    if (unfinished) env->ui.runSync([&] { resume.CancelResume(); });
    // Without --to the files go where a freshly loaded window would put them: the top folder.
    const std::string target = to ? *to : std::string("/");
    auto id = ResolveFolderPath(*env, target);
    if (!id) {
      std::cerr << "No such folder in the account: " << target << std::endl;
      return kExitFailed;
    }
    env->limits.CurrentFolderId = *id;
    AddPathsResult added;
    env->ui.runSync([&] {
      list.setClearAfterUpload(true);
      added = list.AddPathsToUpload(paths);
    });
    if (added.added == 0) {
      std::cerr << "Nothing to upload: no path names an existing file or folder." << std::endl;
      return kExitFailed;
    }
  }

  g_interrupted = 0;
  struct sigaction sa {
  }, old{};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, &old);

  bool started = false;
  const auto began = std::chrono::steady_clock::now();
  env->ui.runSync([&] { started = engine.tbUploadClick(false); });
  if (!started) {
    sigaction(SIGINT, &old, nullptr);
    return kExitFailed;
  }
  std::atomic<bool> idle{false};
  std::thread waiter([&] {
    engine.WaitForIdle();
    idle = true;
  });
  bool stopped = false;
  while (!idle) {
    if (g_interrupted && !stopped) {
      stopped = true;
      engine.RequestStop();  // transfers and waits end at once, even while the UI thread is busy
      env->ui.runSync([&] { engine.Stop(); });
      out.clearLine();
      std::cerr << "Stopped. Run \"zoroduzo-cli resume\" to continue." << std::endl;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  waiter.join();
  sigaction(SIGINT, &old, nullptr);

  UploadOutcome o = engine.LastOutcome();
  if (stopped) o.end = UploadOutcome::End::Stopped;
  rc = ExitCodeOf(o);
  if (o.end != UploadOutcome::End::Stopped) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    char took[32];
    std::snprintf(took, sizeof took, "%.2f", seconds);
    std::cout << o.UploadedCount << " file(s) uploaded, ";
    if (o.DoneEarlierCount > 0) std::cout << o.DoneEarlierCount << " done earlier, ";
    std::cout << o.FailedCount << " failed, " << o.MissingCount << " not found, in " << took
              << " s" << std::endl;
  }
  return rc;
}

int CmdUpload(CliContext& ctx) { return RunUpload(ctx, false); }
int CmdResume(CliContext& ctx) { return RunUpload(ctx, true); }

}  // namespace

ZD_CLI_COMMAND(
    "upload",
    "upload [--to FOLDER-PATH] [--abandon] [PATH...]   upload files and folders (no PATH: resume)",
    CmdUpload);
ZD_CLI_COMMAND("resume",
               "resume                                  resume the interrupted upload process",
               CmdResume);

}  // namespace zd::cli
