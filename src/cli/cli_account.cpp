// Account commands: login, tree, ls, space.
//
// Exit codes: 0 success; 1 the account data could not be loaded or the folder is unknown;
// 2 usage error; 3 sign-in refused, or needed with no remembered credentials and no terminal.
#include <algorithm>
#include <iomanip>
#include <iostream>

#include "browser/size_text.h"
#include "browser/visible_name.h"
#include "cli/cli.h"
#include "cli/cli_session.h"
#include "core/event_log.h"
#include "core/options.h"

namespace zd::cli {
namespace {

// Whether the options file now holds the remembered sign-in that the login just set.
bool OptionsFileHolds(CliEnv& env) {
  // Starts from the defaults and reads the file anew, so the answer reflects what reached the
  // disk, not env.options in memory.
  TUserOptions stored = DefaultUserOptions();
  EventLog quiet;  // a read failure is the answer here, not an entry of the log
  GetUserOptions(stored, env.paths.OptionsFile, quiet, [] { return std::nullopt; });
  return stored.RememberMe && stored.SavedLogin == env.options.SavedLogin &&
         stored.SavedPassword == env.options.SavedPassword;
}

int CmdLogin(CliContext& ctx) {
  auto env = MakeCliEnv(ctx);
  // The flag is taken out before the argument count is checked, so "--remember" does not count as
  // the email.
  const bool remember = TakeFlag(ctx.args, "--remember");
  if (ctx.args.size() != 1) {
    std::cerr << "usage: zoroduzo-cli login EMAIL [--remember] [--yes]" << std::endl;
    return kExitUsage;
  }
  const std::string login = ctx.args[0];
  // The password is asked for only after the arguments passed the usage check.
  const std::string password = ReadPassword("Password: ");
  const int rc = SignInWith(*env, login, password, remember);
  // A sign-in that succeeded but could not be saved with --remember exits with 1 instead of 0.
  if (rc == kExitOk && remember && !OptionsFileHolds(*env)) {
    std::cerr << "Signed in as " << login
              << ", but the sign-in was not remembered: the options could not be saved to "
              << env->paths.OptionsFile << " (see errors.log)" << std::endl;
    return kExitFailed;
  }
  if (rc == kExitOk) {
    std::cout << "Signed in as " << login
              << (env->session.UploadAllowed ? "" : " (uploading unavailable)") << std::endl;
  }
  return rc;
}

// Sign-in and data load shared by the browsing commands.
int Prepare(CliEnv& env) {
  // Data is loaded only after a successful sign-in. Its exit code (1 or 3) passes through
  // unchanged.
  int rc = SignIn(env);
  if (rc != kExitOk) return rc;
  return LoadAccountData(env);
}

void PrintNode(const TreeNode& node, int depth) {
  // Two spaces per level; captions are escaped before printing.
  std::cout << std::string(size_t(depth) * 2, ' ') << VisibleName(node.caption) << "\n";
  for (const auto& c : node.children) PrintNode(*c, depth + 1);
}

int CmdTree(CliContext& ctx) {
  auto env = MakeCliEnv(ctx);
  if (!ctx.args.empty()) return kExitUsage;
  if (int rc = Prepare(*env); rc != kExitOk) return rc;
  for (const auto& root : env->account.Tree.roots()) PrintNode(*root, 0);
  std::cout << std::flush;
  return kExitOk;
}

// 0 marks an unknown name, and CmdLs treats it as a usage error.
int SortColumnByName(const std::string& name) {
  if (name == "name") return 1;
  if (name == "size") return 2;
  if (name == "type") return 3;
  if (name == "time") return 4;
  return 0;
}

void PrintList(const std::vector<ListEntry>& entries) {
  // Widths start at 4 and are measured on the escaped names that are actually printed. They count
  // bytes, the same unit setw pads by.
  size_t nameWidth = 4, sizeWidth = 4, typeWidth = 4;
  std::vector<std::string> names;  // as a terminal may show them
  for (const auto& e : entries) names.push_back(VisibleName(e.caption));
  for (const auto& n : names) nameWidth = std::max(nameWidth, n.size());
  for (const auto& e : entries) {
    sizeWidth = std::max(sizeWidth, e.sizeText.size());
    typeWidth = std::max(typeWidth, e.typeText.size());
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    // Name and type are left-aligned and the size is right-aligned, so sizes line up on their last
    // digit.
    std::cout << std::left << std::setw(int(nameWidth)) << names[i] << "  " << std::right
              << std::setw(int(sizeWidth)) << e.sizeText << "  " << std::left
              << std::setw(int(typeWidth)) << e.typeText << "  " << e.timeText << "\n";
  }
  std::cout << std::flush;
}

int CmdLs(CliContext& ctx) {
  auto env = MakeCliEnv(ctx);
  auto& args = ctx.args;
  int sortColumn = 1;
  const bool descending = TakeFlag(args, "--desc");
  // "--sort" and its value are removed as a pair. Example: "ls /docs --sort size --desc" leaves
  // ["/docs"] with column 2, descending.
  if (auto it = std::find(args.begin(), args.end(), "--sort"); it != args.end()) {
    // The assignment inside the test stores the column, and a result of 0 fails it. A missing
    // value fails before the lookup.
    if (it + 1 == args.end() || !(sortColumn = SortColumnByName(*(it + 1)))) {
      std::cerr << "--sort takes name, size, type or time" << std::endl;
      return kExitUsage;
    }
    args.erase(it, it + 2);
  }
  if (args.size() > 1) {
    std::cerr << "usage: zoroduzo-cli ls [FOLDER-PATH] [--sort name|size|type|time] [--desc]"
              << std::endl;
    return kExitUsage;
  }
  if (int rc = Prepare(*env); rc != kExitOk) return rc;
  // Without a path the root folder is listed.
  const std::string path = args.empty() ? "/" : args[0];
  const auto folderId = ResolveFolderPath(*env, path);
  if (!folderId) {
    std::cerr << "No such folder: " << path << std::endl;
    return kExitFailed;
  }
  // The sort settings are set before UpdateDir fills the view's list that PrintList prints.
  env->account.SortColumn = sortColumn;
  env->account.SortAscending = !descending;
  env->browser->UpdateDir(*folderId);
  PrintList(env->view->list);
  return kExitOk;
}

int CmdSpace(CliContext& ctx) {
  auto env = MakeCliEnv(ctx);
  if (!ctx.args.empty()) return kExitUsage;
  if (int rc = Prepare(*env); rc != kExitOk) return rc;
  // The bar was filled while Prepare loaded the data. The limit line formats SpaceLimit with the
  // same decimal separator as the free text.
  const SpaceBarState& bar = env->view->spaceBar;
  std::cout << "Free space: " << bar.freeText << "\n"
            << "Space limit: " << MegabytesText(env->limits.SpaceLimit, env->decimalSeparator)
            << "\n"
            << "Used: " << bar.position << " %\n"
            << env->view->sizeLimit << std::endl;
  return kExitOk;
}

}  // namespace

// Registers the command while static objects are initialised, before main dispatches.
ZD_CLI_COMMAND("login",
               "login EMAIL [--remember] [--yes]   sign in (password from the terminal or stdin)",
               CmdLogin);
ZD_CLI_COMMAND("tree", "tree                                 the account's folder tree", CmdTree);
ZD_CLI_COMMAND("ls", "ls [FOLDER-PATH] [--sort name|size|type|time] [--desc]   a folder's items",
               CmdLs);
ZD_CLI_COMMAND("space", "space                                free space, limit and size limit",
               CmdSpace);

}  // namespace zd::cli
