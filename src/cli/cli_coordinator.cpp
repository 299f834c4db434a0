/*
 * Bridges the command-line front with the upload engine. The constructor builds a shared
 * UploadContext over the owned state and the environment's services, then the resume record, the
 * list that points at it, a window adapter and the engine over all of these. The adapter forwards
 * the engine's display calls to the front's window and sends its account-change reports back to
 * the coordinator. loadAccount restores the saved list on the UI thread before it loads the
 * account's data, and savedUploadFolder reads the restored list under the state's lock.
 */
#include "cli/cli_coordinator.h"

#include "upload/upload_list_file.h"

namespace zd::cli {

// Passes every display call to the front's window; what a process changed on the account goes
// to the coordinator.
class CliCoordinator::EngineWindow final : public UploadWindow {
 public:
  EngineWindow(CliCoordinator& co, UploadWindow& front) : co_(co), front_(front) {}
  void setProgress(const ProgressDisplay& d) override { front_.setProgress(d); }
  std::string caption() override { return front_.caption(); }
  void processStarting() override { front_.processStarting(); }
  void processRunning() override { front_.processRunning(); }
  void processEnded(const UploadOutcome& o) override { front_.processEnded(o); }
  void processClosed() override { front_.processClosed(); }
  // Both account-change reports go to the coordinator, whose handlers do nothing in a command-line
  // run.
  void spaceUsedChanged() override { co_.afterSpaceUsedChanged(); }
  void folderContentChanged(int64_t folderId) override { co_.afterFolderContentChanged(folderId); }

 private:
  CliCoordinator& co_;
  UploadWindow& front_;
};

// The initializers follow declaration order: ctx_ refers to state_ and the environment, list_
// takes &resume_, and engine_ is built last. Being declared last, engine_ is also destroyed first,
// while the objects it uses still exist.
CliCoordinator::CliCoordinator(CliEnv& env, UploadListView& view, UploadWindow& window)
    : env_(env),
      ctx_{state_,     view,        env.log,     *env.dialogs, env.ui,
           env.clock,  env.limits,  env.session, env.proxy,    env.paths},
      resume_(ctx_),
      list_(ctx_, &resume_),
      window_(std::make_unique<EngineWindow>(*this, window)),
      engine_(std::make_unique<UploadEngine>(ctx_, list_, resume_, env.options, *window_)) {}

CliCoordinator::~CliCoordinator() = default;

int CliCoordinator::loadAccount() {
  // runSync restores the list on the UI thread and waits for it, so the list is in place before
  // the account data loads.
  env_.ui.runSync([&] { GetUploadList(ctx_, list_); });
  LoadHooks hooks;
  // The command picks its folder itself (--to, or the saved process's): the load opens none.
  hooks.savedUploadFolder = [] { return int64_t{0}; };
  hooks.checkForResume = [this] { resume_.CheckForResume(); };
  return LoadAccountData(env_, std::move(hooks));
}

int64_t CliCoordinator::savedUploadFolder() {
  auto lock = state_.lock();
  // The first queued item's target folder stands for the whole saved process.
  return state_.arrayTItemToUpload.empty() ? 0 : state_.arrayTItemToUpload[0].TargetFolderId;
}

}  // namespace zd::cli
