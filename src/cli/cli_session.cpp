/*
 * Builds the shared objects of one command-line run and the sign-in and data-load steps the
 * account commands reuse. MakeCliEnv strips --yes, reads the locale's decimal separator, the
 * per-user paths and options, and wires terminal dialogs, a shell that prints addresses, and the
 * service proxy. SignIn and SignInWith drive the login controller through a view that draws
 * nothing, and switch the paths to the user's only on success. LoadAccountData then builds the
 * account browser over those same objects, and ResolveFolderPath walks env.account's folder tree
 * by caption.
 */
#include "cli/cli_session.h"

#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "build_config.h"
#include "core/file_util.h"
#include "browser/login_thread.h"
#include "service/soap_desktop_app.h"

extern char** environ;

namespace zd::cli {
namespace {

bool StdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }

// Drops the '\r' right after each '\n', so "a\n\rb" becomes "a\nb"; a lone '\r' or a "\r\n" pair
// is kept.
std::string Printable(const std::string& text) {
  // "\n\r" of the message texts is a line break on a terminal.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '\n' && i + 1 < text.size() && text[i + 1] == '\r') ++i;
  }
  return out;
}

// Message boxes on stderr. A question is asked on the terminal; without one it takes the answer
// that --yes gives (OK / Yes), or Cancel / No without --yes.
class TerminalDialogs final : public Dialogs {
 public:
  explicit TerminalDialogs(bool assumeYes) : assumeYes_(assumeYes) {}
  DialogResult show(const std::string& caption, const std::string& text, DialogIcon,
                    DialogButtons buttons) override {
    // The lock keeps a message and its prompt from interleaving with another thread's box.
    std::lock_guard<std::mutex> lock(mutex_);
    std::cerr << caption << ": " << Printable(text) << std::endl;
    // Boxes with only an OK button return at once and never read input.
    if (buttons == DialogButtons::Ok) return DialogResult::Ok;
    const bool yesNo = buttons == DialogButtons::YesNo;
    bool yes = assumeYes_;
    // Only without --yes and on a terminal is the user asked; piped input keeps assumeYes_, so it
    // gets Cancel or No unless --yes was given. An empty line, end of input or any answer not
    // starting with y or Y counts as no.
    if (!assumeYes_ && StdinIsTerminal()) {
      std::cerr << (yesNo ? "[y/N] " : "OK? [y/N] ") << std::flush;
      std::string answer;
      std::getline(std::cin, answer);
      yes = !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
    }
    // YesNo maps to Yes or No; every other button set maps to Ok or Cancel.
    if (yesNo) return yes ? DialogResult::Yes : DialogResult::No;
    return yes ? DialogResult::Ok : DialogResult::Cancel;
  }
  void closeByCaption(const std::string&) override {}

 private:
  std::mutex mutex_;
  bool assumeYes_;
};

// Web addresses: printed, and handed to xdg-open when a desktop session is there.
class CliShell final : public Shell {
 public:
  bool open(const std::string& target) override {
    std::cerr << "Open in a web browser: " << target << std::endl;
    // Without a desktop display the printed address is the whole result; open returns true on
    // every path.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return true;
    pid_t pid;
    const char* argv[] = {"xdg-open", target.c_str(), nullptr};
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
      return true;  // the address was printed
    int status = 0;
    // Waits for xdg-open to exit; its status is not examined.
    waitpid(pid, &status, 0);
    return true;
  }
};

class CliLoginView final : public LoginView {
 public:
  void ShowWaiting() override {}
  void ShowInput() override {}
  void CloseAccepted() override {}
};

// Switches LC_NUMERIC to the user's locale just long enough to read decimal_point, then restores
// the previous setting; a separator longer than one byte falls back to '.'.
char LocaleDecimalSeparator() {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because the next setlocale call may overwrite the string that old points to.
  std::string saved = old ? old : "C";
  char sep = '.';
  if (std::setlocale(LC_NUMERIC, "")) {
    const char* dp = std::localeconv()->decimal_point;
    if (dp && dp[0] && !dp[1]) sep = dp[0];
  }
  std::setlocale(LC_NUMERIC, saved.c_str());
  return sep;
}

// Only trailing line-end characters are removed; spaces stay part of the text, so passwords keep
// theirs.
std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

}  // namespace

std::string ReadPassword(const std::string& prompt) {
  std::string line;
  // Piped input gives one line with no prompt, so scripts can feed the password.
  if (!StdinIsTerminal()) {
    std::getline(std::cin, line);
    return Trimmed(line);
  }
  std::cerr << prompt << std::flush;
  termios old{};
  const bool haveTerm = tcgetattr(STDIN_FILENO, &old) == 0;
  if (haveTerm) {
    termios quiet = old;
    // Clearing ECHO hides the typed characters; the saved settings come back right after getline,
    // and the newline on stderr stands in for the Enter key's echo.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::getline(std::cin, line);
  if (haveTerm) tcsetattr(STDIN_FILENO, TCSANOW, &old);
  std::cerr << std::endl;
  return Trimmed(line);
}

std::unique_ptr<CliEnv> MakeCliEnv(CliContext& ctx) {
  auto env = std::make_unique<CliEnv>();
  auto yes = std::find(ctx.args.begin(), ctx.args.end(), "--yes");
  env->assumeYes = yes != ctx.args.end();
  // Every copy of --yes is removed, so later argument parsing never sees it.
  ctx.args.erase(std::remove(ctx.args.begin(), ctx.args.end(), "--yes"), ctx.args.end());
  std::setlocale(LC_COLLATE, "");
  env->decimalSeparator = LocaleDecimalSeparator();
  env->paths = MakeAppPaths(GetAppDataFolder());
  env->log.setLogFile(env->paths.LogFile);
  env->log.ClearLogFile(true);
  env->options = DefaultUserOptions();
  GetUserOptions(env->options, env->paths.OptionsFile, env->log);
  env->dialogs = std::make_unique<TerminalDialogs>(env->assumeYes);
  env->shell = std::make_unique<CliShell>();
  env->proxy.replace(CreateServiceProxy(env->options, ServiceEndpointAt(ctx.serviceUrl)));
  return env;
}

// Runs one sign-in attempt with the texts the login window would hold.
static int RunSignIn(CliEnv& env, const std::string& login, const std::string& password,
                     bool remember) {
  CliLoginView view;
  LoginDeps deps{env.session,  env.options, env.paths, env.log,         env.clock,
                 *env.dialogs, *env.shell,  env.proxy, build::kWebRoot, {}};
  LoginController controller(deps, view);
  controller.LoginClick(login, password, remember);
  controller.WaitAndEvaluate();
  // Success is read from session.SignedIn after the controller has finished, and only then are the
  // paths switched to the signed-in user's files.
  if (!env.session.SignedIn) return kExitSignIn;
  SetUserPaths(env.paths, env.session.UserLogin());
  return kExitOk;
}

int SignInWith(CliEnv& env, const std::string& login, const std::string& password, bool remember) {
  return RunSignIn(env, login, password, remember);
}

int SignIn(CliEnv& env) {
  // A remembered login is used without asking, even on a terminal; typed credentials below are
  // passed with remember false.
  if (env.options.RememberMe && !env.options.SavedLogin.empty()) {
    // The remembered "md5:" password passes through passwordToMD5 unchanged.
    return RunSignIn(env, env.options.SavedLogin, env.options.SavedPassword, true);
  }
  if (!StdinIsTerminal()) {
    std::cerr << "Not signed in: run \"zoroduzo-cli login EMAIL --remember\" first." << std::endl;
    return kExitSignIn;
  }
  std::cerr << "E-mail: " << std::flush;
  std::string login;
  std::getline(std::cin, login);
  const std::string password = ReadPassword("Password: ");
  return RunSignIn(env, Trimmed(login), password, false);
}

int LoadAccountData(CliEnv& env, LoadHooks hooks) {
  env.view = std::make_unique<CliBrowserView>();
  BrowserDeps deps{env.account,
                   env.limits,
                   env.session,
                   env.proxy,
                   env.log,
                   env.clock,
                   *env.dialogs,
                   env.ui,
                   *env.view,
                   env.decimalSeparator,
                   std::move(hooks.savedUploadFolder),
                   std::move(hooks.checkForResume),
                   std::move(hooks.afterLoad)};
  env.browser = std::make_unique<AccountBrowser>(std::move(deps));
  // env.view and env.browser stay set whether or not LoadData succeeds.
  return env.browser->LoadData() ? kExitOk : kExitFailed;
}

// Walks down from the first root one '/'-separated part at a time, matching a child's caption
// exactly; empty parts are skipped, so "/A/B", "A/B" and "A//B" all reach root, then A, then B.
// When two children share a caption, the first one wins.
std::optional<int64_t> ResolveFolderPath(CliEnv& env, const std::string& path) {
  const auto& roots = env.account.Tree.roots();
  if (roots.empty()) return std::nullopt;
  const TreeNode* node = roots.front().get();
  size_t pos = 0;
  // The "<=" lets the part after the last '/' be handled; pos then becomes size + 1 and the loop
  // ends.
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    const std::string part = path.substr(pos, next - pos);
    pos = next + 1;
    if (part.empty()) continue;
    auto it = std::find_if(node->children.begin(), node->children.end(),
                           [&](const auto& c) { return c->caption == part; });
    if (it == node->children.end()) return std::nullopt;
    node = it->get();
  }
  // A node outside the folder rows gives nullopt rather than an id.
  if (node->row < 0 || node->row >= env.account.FolderRowCount()) return std::nullopt;
  return env.account.FolderRowInfo[size_t(node->row)].folderId;
}

}  // namespace zd::cli
