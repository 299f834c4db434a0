#pragma once
// The one object above the account browser and the upload engine in a command-line run, as
// ui::Coordinator is in the window. It owns the upload side (its state, the list, the resume
// record and the engine) and wires each side to the other, so that neither calls the other:
//  - browser -> upload: the data load ends with the steps the coordinator hands it (the resume
//    record is read then); the saved process's folder is the coordinator's choice.
//  - upload -> browser: what a process changed on the account (the space used, the content of
//    the folder it uploaded into) reaches the coordinator, which decides what the browser does.
//
// Threads: built and used on the command's own thread; the engine's steps toward the list run
// on the environment's headless UiThread.
#include <cstdint>
#include <memory>

#include "cli/cli_session.h"
#include "upload/progress.h"
#include "upload/resume_sessions.h"
#include "upload/upload_engine.h"
#include "upload/upload_list.h"
#include "upload/upload_state.h"
#include "upload/upload_view.h"

namespace zd::cli {

class CliCoordinator {
 public:
  // `view` and `window` are the front's display of the list and of the progress; they and
  // `env` outlive the coordinator. Sign in before.
  CliCoordinator(CliEnv& env, UploadListView& view, UploadWindow& window);
  ~CliCoordinator();  // waits for the engine's threads (stop first to make that quick)
  CliCoordinator(const CliCoordinator&) = delete;
  CliCoordinator& operator=(const CliCoordinator&) = delete;

  // Restores the signed-in user's saved list, then loads the account's data; a good load ends
  // with the resume check. kExitOk or kExitFailed.
  int loadAccount();
  // The folder the saved process uploads into; 0 when no list was saved.
  int64_t savedUploadFolder();

  UploadState& state() { return state_; }
  UploadContext& context() { return ctx_; }
  UploadList& list() { return list_; }
  ResumeSessions& resume() { return resume_; }
  UploadEngine& engine() { return *engine_; }

 private:
  class EngineWindow;  // the front's window; account changes routed to the coordinator
  // What a process changed on the account, as the engine reports it. The command ends with its process and shows neither the free
  // space nor a listing afterwards, so neither is fetched again: no service call, and no five
  // attempts at the end of a run whose service has just gone away.
  void afterSpaceUsedChanged() {}
  void afterFolderContentChanged(int64_t) {}

  CliEnv& env_;
  UploadState state_;
  UploadContext ctx_;
  ResumeSessions resume_;
  UploadList list_;
  std::unique_ptr<EngineWindow> window_;
  std::unique_ptr<UploadEngine> engine_;
};

}  // namespace zd::cli
