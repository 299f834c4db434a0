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
#include "cli/cli_coordinator.h"
#include "upload/progress.h"
#include "upload/upload_engine.h"

namespace zd::cli {
namespace {

volatile std::sig_atomic_t g_interrupted = 0;
// The first Ctrl-C stops the process; a second one ends the program at once (the list and the
// resume record on disk are whole at every moment, so nothing is lost that the stop would keep).
extern "C" void OnInterrupt(int) {
  if (g_interrupted) _exit(kExitStopped);
  g_interrupted = 1;
}

// Ctrl-C handling for as long as the guard lives; the previous handling afterwards.
class InterruptGuard {
 public:
  InterruptGuard() {
    g_interrupted = 0;
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, &old_);
  }
  ~InterruptGuard() { sigaction(SIGINT, &old_, nullptr); }
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;
  bool interrupted() const { return g_interrupted != 0; }

 private:
  struct sigaction old_ {};
};

// The progress line and the entry lines. Called on the headless user-interface thread only.
class CliProgress {
 public:
  CliProgress() : live_(isatty(STDERR_FILENO) == 1) {}
  void setState(UploadState& state) { state_ = &state; }
  void clearLine() {
    if (live_ && shown_) std::cerr << "\r\033[K" << std::flush;
    shown_ = false;
  }
  // One line per outcome; the entry being sent becomes the progress line's file.
  void entry(int32_t index, EntryState s) {
    switch (s) {
      case EntryState::Queued:
      case EntryState::Uploading:
        current_ = entryPath(index);
        return;
      case EntryState::Idle:
      case EntryState::IdleDone:
      case EntryState::CheckingMd5:
        return;
      default:
        break;
    }
    clearLine();
    std::cout << StateText(s) << "  " << entryPath(index) << std::endl;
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
  std::string entryPath(int32_t index) const {
    if (!state_) return {};
    auto lock = state_->lock();
    if (index < 0 || index >= static_cast<int32_t>(state_->arrayTItemToUpload.size())) return {};
    return state_->arrayTItemToUpload[index].Path;
  }

  UploadState* state_ = nullptr;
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

struct UploadArgs {
  std::optional<std::string> to;
  bool abandon = false;
  std::vector<std::string> paths;
};

// The command's arguments; nullopt after the usage was printed.
std::optional<UploadArgs> ParseUploadArgs(const std::vector<std::string>& args, bool resumeOnly) {
  UploadArgs out;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!resumeOnly && a == "--to" && i + 1 < args.size()) {
      out.to = args[++i];
    } else if (!resumeOnly && a == "--abandon") {
      out.abandon = true;
    } else if (!resumeOnly && a.rfind("--", 0) != 0) {
      out.paths.push_back(a);
    } else {
      std::cerr << "usage: zoroduzo-cli "
                << (resumeOnly ? "resume" : "upload [--to FOLDER-PATH] [--abandon] [PATH...]")
                << std::endl;
      return std::nullopt;
    }
  }
  return out;
}

// No paths: the saved process goes on, into its own folder. kExitOk or the exit code.
int PrepareResume(CliEnv& env, CliCoordinator& co, const UploadArgs& args, bool resumeOnly) {
  if (!co.state().UploadUnfinished) {
    std::cerr << "There is no unfinished upload process to resume." << std::endl;
    return resumeOnly ? kExitFailed : kExitUsage;
  }
  if (args.to) {
    std::cerr << "--to needs a path to upload; a resumed process keeps its folder." << std::endl;
    return kExitUsage;
  }
  if (const int64_t saved = co.savedUploadFolder(); saved > 0) {
    env.limits.CurrentFolderId = saved;
  } else if (auto top = ResolveFolderPath(env, "/")) {
    env.limits.CurrentFolderId = *top;
  }
  return kExitOk;
}

// New paths into the --to folder (the top folder without it); an unfinished process is given
// up only with --abandon. kExitOk or the exit code.
int PrepareNewList(CliEnv& env, CliCoordinator& co, const UploadArgs& args) {
  const bool unfinished = co.state().UploadUnfinished;
  if (unfinished && !args.abandon) {
    std::cerr << "The last upload process was not completed. Resume it with \"zoroduzo-cli "
                 "resume\", or add --abandon to give it up."
              << std::endl;
    return kExitFailed;
  }
  if (unfinished) env.ui.runSync([&] { co.resume().CancelResume(); });
  // Without --to the files go where a freshly loaded window would put them: the top folder.
  const std::string target = args.to ? *args.to : std::string("/");
  auto id = ResolveFolderPath(env, target);
  if (!id) {
    std::cerr << "No such folder in the account: " << target << std::endl;
    return kExitFailed;
  }
  env.limits.CurrentFolderId = *id;
  AddPathsResult added;
  env.ui.runSync([&] {
    co.list().setClearAfterUpload(true);
    added = co.list().AddPathsToUpload(args.paths);
  });
  if (added.added == 0) {
    std::cerr << "Nothing to upload: no path names an existing file or folder." << std::endl;
    return kExitFailed;
  }
  return kExitOk;
}

// Runs the process to its end; the first Ctrl-C stops it (it stays resumable). Returns how it
// ended, or nullopt when it could not start.
std::optional<UploadOutcome> RunProcess(CliEnv& env, UploadEngine& engine, CliProgress& out) {
  InterruptGuard ctrlC;
  bool started = false;
  env.ui.runSync([&] { started = engine.tbUploadClick(false); });
  if (!started) return std::nullopt;
  std::atomic<bool> idle{false};
  std::thread waiter([&] {
    engine.WaitForIdle();
    idle = true;
  });
  bool stopped = false;
  while (!idle) {
    if (ctrlC.interrupted() && !stopped) {
      stopped = true;
      engine.RequestStop();  // transfers and waits end at once, even while the UI thread is busy
      env.ui.runSync([&] { engine.Stop(); });
      out.clearLine();
      std::cerr << "Stopped. Run \"zoroduzo-cli resume\" to continue." << std::endl;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  waiter.join();
  UploadOutcome o = engine.LastOutcome();
  if (stopped) o.end = UploadOutcome::End::Stopped;
  return o;
}

void PrintSummary(const UploadOutcome& o, double seconds) {
  if (o.end == UploadOutcome::End::Stopped) return;
  char took[32];
  std::snprintf(took, sizeof took, "%.2f", seconds);
  std::cout << o.UploadedCount << " file(s) uploaded, ";
  if (o.DoneEarlierCount > 0) std::cout << o.DoneEarlierCount << " done earlier, ";
  std::cout << o.FailedCount << " failed, " << o.MissingCount << " not found, in " << took << " s"
            << std::endl;
}

int RunUpload(CliContext& ctx, bool resumeOnly) {
  auto env = MakeCliEnv(ctx);
  const std::optional<UploadArgs> args = ParseUploadArgs(ctx.args, resumeOnly);
  if (!args) return kExitUsage;
  if (int rc = SignIn(*env); rc != kExitOk) return rc;

  CliProgress out;
  CliUploadView view(out);
  CliUploadWindow window(out);
  CliCoordinator co(*env, view, window);
  out.setState(co.state());
  if (int rc = co.loadAccount(); rc != kExitOk) return rc;
  const int rc = args->paths.empty() ? PrepareResume(*env, co, *args, resumeOnly)
                                     : PrepareNewList(*env, co, *args);
  if (rc != kExitOk) return rc;

  const auto began = std::chrono::steady_clock::now();
  const std::optional<UploadOutcome> o = RunProcess(*env, co.engine(), out);
  if (!o) return kExitFailed;
  PrintSummary(*o, std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
  return ExitCodeOf(*o);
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
