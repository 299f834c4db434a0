#pragma once
// The long-lived objects of one command-line run and the steps every account command shares:
// sign-in and the account data load. Used from the command's own (main) thread; the headless
// UiThread runs the steps that the desktop program would run on its window thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "browser/account_browser.h"
#include "browser/account_data.h"
#include "browser/account_state.h"
#include "browser/browser_view.h"
#include "cli/cli.h"
#include "core/event_log.h"
#include "core/options.h"
#include "core/paths.h"
#include "core/ports.h"
#include "core/ui_executor.h"
#include "service/service_proxy.h"
#include "service/session.h"

namespace zd::cli {

// What the browser showed, for the commands to print.
class CliBrowserView final : public BrowserView {
 public:
  void ShowList(const std::vector<ListEntry>& entries) override { list = entries; }
  void ShowSpaceBar(const SpaceBarState& state) override { spaceBar = state; }
  void ShowSizeLimit(const std::string& caption) override { sizeLimit = caption; }
  std::vector<ListEntry> list;
  SpaceBarState spaceBar;
  std::string sizeLimit;
};

struct CliEnv {  // the long-lived objects of one CLI run, like the desktop program's
  AppPaths paths;
  EventLog log;
  TUserOptions options;
  SystemClock clock;
  ExecutorUiThread ui;
  // Boxes go to stderr as "Caption: text"; questions prompt on a terminal, else answer --yes.
  std::unique_ptr<Dialogs> dialogs;
  std::unique_ptr<Shell> shell;  // opens web addresses (xdg-open); prints them when that fails
  ServiceProxyHolder proxy;
  SessionState session;
  AccountLimits limits;
  AccountData account;
  bool assumeYes = false;
  char decimalSeparator = '.';  // of the user's locale
  // The browser over `account`, made by LoadAccountData; `view` keeps what it last showed.
  std::unique_ptr<CliBrowserView> view;
  std::unique_ptr<AccountBrowser> browser;
};

// Paths, ClearLogFile(true), GetUserOptions, the proxy for ctx.endpoint(); strips --yes from
// ctx.args.
std::unique_ptr<CliEnv> MakeCliEnv(CliContext& ctx);

// The remembered credentials of the options file, else asks e-mail and password on the
// terminal; runs the whole sign-in sequence; then SetUserPaths. kExitOk or kExitSignIn.
int SignIn(CliEnv& env);
// One sign-in with the given texts of the login window (the password typed or in "md5:" form).
int SignInWith(CliEnv& env, const std::string& login, const std::string& password, bool remember);

// What the end of the data load hands to the upload side; each may stay empty. A command that
// holds both sides (the upload commands' CliCoordinator) fills them.
struct LoadHooks {
  std::function<int64_t()> savedUploadFolder;  // the folder to open instead of the top one
  std::function<void()> checkForResume;        // user-interface thread, after a good load
  std::function<void()> afterLoad;             // user-interface thread, after a good load
};

// The data load: limits, free space, folders, rows and tree. kExitOk or kExitFailed.
int LoadAccountData(CliEnv& env, LoadHooks hooks = {});

// "/A/B" (or "A/B", or "/" for the top folder) under "My Drennix" -> the folder id.
std::optional<int64_t> ResolveFolderPath(CliEnv& env, const std::string& path);

// Reads a password: without echo from a terminal, else one line of standard input.
std::string ReadPassword(const std::string& prompt);

}  // namespace zd::cli
