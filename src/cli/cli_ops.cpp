// Folder and file commands: mkdir, rename, rm, cp, mv.
//
// Paths are written as `ls` takes them: "/Folder 1/report.pdf" (the leading "/" may be left
// out; "/" is the top folder "My Drennix"). The same checks as the window's run first (name
// check, duplicate checks, the delete question, which --yes answers), and their messages go to
// standard error as "Caption: text". Every service call has five attempts, 10 s apart.
//
// Exit codes (cli.h): 0 done; 1 refused or failed (a name, a duplicate, an unknown path, the
// service's refusal, five failed calls, an item that could not be deleted, the delete question
// answered No); 2 usage; 3 sign-in.
#include <iostream>
#include <set>

#include "browser/folder_ops.h"
#include "browser/item_clipboard.h"
#include "cli/cli.h"
#include "cli/cli_session.h"

namespace zd::cli {
namespace {

int Prepare(CliEnv& env) {
  int rc = SignIn(env);
  if (rc != kExitOk) return rc;
  return LoadAccountData(env);
}

FolderOps Ops(CliEnv& env) { return FolderOps({env.session, env.proxy, env.log, env.clock}); }

void Show(CliEnv& env, const OpMessage& m) {
  env.dialogs->show(m.caption, m.text, m.icon, DialogButtons::Ok);
}

// "/A/B/" -> "/A/B"; "" and "///" -> "/".
std::string Normalized(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty() || path == "/") return "/";
  if (path.front() != '/') path.insert(path.begin(), '/');
  return path;
}

struct ResolvedItem {
  int64_t id = 0;
  bool isFolder = true;
  int64_t parentId = 0;  // 0 for the top folder
  std::string name;
};

// Folders reloaded in this run: each is asked for once, however many paths name it.
using Reloaded = std::set<int64_t>;

// The folder's items as the service has them now (its row is reloaded once per run).
const MyArrayOf_tns1_AccountItem& LoadedRow(CliEnv& env, int64_t folderId,
                                            Reloaded* reloaded = nullptr) {
  if (!reloaded || reloaded->insert(folderId).second) env.browser->UpdateDir(folderId);
  return env.account.FolderRows[size_t(env.account.RowOfFolder(folderId))];
}

int64_t TopFolderId(CliEnv& env) { return *ResolveFolderPath(env, "/"); }

// An item by path; prints why not and returns nullopt when there is no single such item.
std::optional<ResolvedItem> ResolveItem(CliEnv& env, const std::string& rawPath,
                                        Reloaded* reloaded = nullptr) {
  const std::string path = Normalized(rawPath);
  if (path == "/") return ResolvedItem{TopFolderId(env), true, 0, kRootCaption};
  const size_t slash = path.rfind('/');
  const std::string parentPath = slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = path.substr(slash + 1);
  const auto parentId = ResolveFolderPath(env, parentPath);
  if (!parentId) {
    std::cerr << "No such folder: " << parentPath << std::endl;
    return std::nullopt;
  }
  std::optional<ResolvedItem> found;
  int matches = 0;
  for (const auto& item : LoadedRow(env, *parentId, reloaded)) {
    if (item.name != name) continue;
    ++matches;
    found = ResolvedItem{item.id, item.directory, *parentId, item.name};
  }
  if (matches == 0) std::cerr << "No such file or folder: " << path << std::endl;
  if (matches > 1)
    std::cerr << "Ambiguous path: " << matches << " items are named " << path << std::endl;
  return matches == 1 ? found : std::nullopt;
}

int CmdMkdir(CliContext& ctx) {
  auto env = MakeCliEnv(ctx);
  if (ctx.args.size() != 1) {
    std::cerr << "usage: zoroduzo-cli mkdir FOLDER-PATH" << std::endl;
    return kExitUsage;
  }
  if (int rc = Prepare(*env); rc != kExitOk) return rc;
  const std::string path = Normalized(ctx.args[0]);
  const size_t slash = path.rfind('/');
  const std::string parentPath = slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = path == "/" ? "" : path.substr(slash + 1);
  if (auto refusal = CheckName(name)) return Show(*env, *refusal), kExitFailed;
  const auto parentId = ResolveFolderPath(*env, parentPath);
  if (!parentId) {
    std::cerr << "No such folder: " << parentPath << std::endl;
    return kExitFailed;
  }
  if (auto dup = CheckCreateDuplicate(LoadedRow(*env, *parentId), name))
    return Show(*env, *dup), kExitFailed;
  const OpResult r = Ops(*env).CreateFolder(*parentId, name);
  if (r.message) Show(*env, *r.message);
  if (r.status != OpStatus::Done) return kExitFailed;
  std::cout << "Created folder " << path << std::endl;
  return kExitOk;
}

int CmdRename(CliContext& ctx) {
  auto env = MakeCliEnv(ctx);
  if (ctx.args.size() != 2) {
    std::cerr << "usage: zoroduzo-cli rename PATH NEW-NAME" << std::endl;
    return kExitUsage;
  }
  if (int rc = Prepare(*env); rc != kExitOk) return rc;
  const std::string& newName = ctx.args[1];
  if (auto refusal = CheckName(newName)) return Show(*env, *refusal), kExitFailed;
  const auto item = ResolveItem(*env, ctx.args[0]);
  if (!item) return kExitFailed;
  if (item->parentId == 0) {
    std::cerr << "The top folder cannot be renamed." << std::endl;
    return kExitFailed;
  }
  const auto& row = env->account.FolderRows[size_t(env->account.RowOfFolder(item->parentId))];
  if (auto dup = CheckRenameDuplicate(row, newName, item->isFolder))
    return Show(*env, *dup), kExitFailed;
  const OpResult r = Ops(*env).Rename(item->id, item->isFolder, newName);
  if (r.message) Show(*env, *r.message);
  if (r.status != OpStatus::Done) return kExitFailed;
  std::cout << "Renamed " << Normalized(ctx.args[0]) << " to " << newName << std::endl;
  return kExitOk;
}

// Resolves every path; the top folder is refused. Empty when any path fails.
std::vector<ResolvedItem> ResolveAll(CliEnv& env, const std::vector<std::string>& paths,
                                     const char* topRefusal) {
  std::vector<ResolvedItem> items;
  Reloaded reloaded;
  for (const auto& p : paths) {
    auto item = ResolveItem(env, p, &reloaded);
    if (!item) return {};
    if (item->parentId == 0) {
      std::cerr << topRefusal << std::endl;
      return {};
    }
    items.push_back(*item);
  }
  return items;
}

std::string Count(size_t n) { return n == 1 ? "1 item" : std::to_string(n) + " items"; }

int CmdRm(CliContext& ctx) {
  auto env = MakeCliEnv(ctx);
  if (ctx.args.empty()) {
    std::cerr << "usage: zoroduzo-cli rm PATH... [--yes]" << std::endl;
    return kExitUsage;
  }
  if (int rc = Prepare(*env); rc != kExitOk) return rc;
  const auto resolved = ResolveAll(*env, ctx.args, "The top folder cannot be deleted.");
  if (resolved.empty()) return kExitFailed;
  if (env->dialogs->show(kDeleteQuestionCaption, kDeleteQuestionText, DialogIcon::Question,
                         DialogButtons::YesNo) != DialogResult::Yes) {
    std::cerr << "Nothing deleted." << std::endl;
    return kExitFailed;
  }
  std::vector<DeleteItem> items;
  for (const auto& r : resolved) items.push_back({r.id, !r.isFolder});
  const DeleteResult r = Ops(*env).Delete(items);
  if (r.message) Show(*env, *r.message);
  std::cout << "Deleted " << Count(items.size() - r.notDeleted.size()) << std::endl;
  return r.notDeleted.empty() ? kExitOk : kExitFailed;
}

int CmdPaste(CliContext& ctx, bool copy) {
  auto env = MakeCliEnv(ctx);
  if (ctx.args.size() < 2) {
    std::cerr << "usage: zoroduzo-cli " << (copy ? "cp" : "mv") << " PATH... TO-FOLDER"
              << std::endl;
    return kExitUsage;
  }
  if (int rc = Prepare(*env); rc != kExitOk) return rc;
  const std::string targetPath = Normalized(ctx.args.back());
  const auto target = ResolveFolderPath(*env, targetPath);
  if (!target) {
    std::cerr << "No such folder: " << targetPath << std::endl;
    return kExitFailed;
  }
  const std::vector<std::string> sources(ctx.args.begin(), ctx.args.end() - 1);
  const auto resolved = ResolveAll(*env, sources, "The top folder cannot be moved or copied.");
  if (resolved.empty()) return kExitFailed;
  ClipSelection selection;
  selection.sourceFolderId = resolved.front().parentId;
  for (const auto& r : resolved)
    (r.isFolder ? selection.dirIds : selection.fileIds).push_back(r.id);
  ItemClipboard clipboard;
  copy ? clipboard.Copy(std::move(selection)) : clipboard.Cut(std::move(selection));
  const PasteResult r = Ops(*env).Paste(clipboard.Request(*target));
  if (r.message) Show(*env, *r.message);
  if (r.status != OpStatus::Done) return kExitFailed;
  std::cout << (copy ? "Copied " : "Moved ") << Count(resolved.size()) << " to " << targetPath
            << std::endl;
  return kExitOk;
}

int CmdCp(CliContext& ctx) { return CmdPaste(ctx, true); }
int CmdMv(CliContext& ctx) { return CmdPaste(ctx, false); }

}  // namespace

ZD_CLI_COMMAND("mkdir", "mkdir FOLDER-PATH                    create a folder", CmdMkdir);
ZD_CLI_COMMAND("rename", "rename PATH NEW-NAME                 rename a file or folder", CmdRename);
ZD_CLI_COMMAND("rm", "rm PATH... [--yes]                   delete files and folders", CmdRm);
ZD_CLI_COMMAND("cp", "cp PATH... TO-FOLDER                 copy files and folders into a folder",
               CmdCp);
ZD_CLI_COMMAND("mv", "mv PATH... TO-FOLDER                 move files and folders into a folder",
               CmdMv);

}  // namespace zd::cli
