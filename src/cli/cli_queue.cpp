// Upload list commands: plan, queue, queue clear.
//
//   plan PATH... [--check-space]  the rows that adding these paths would give, and TotalSize;
//                                 nothing is started and no file is written. Offline unless
//                                 --check-space, which signs in to compare with the free space.
//   queue                         the saved list of an unfinished upload process and the resume
//                                 record, for the remembered user (no network needed)
//   queue clear [--yes]           abandons the unfinished process after the usual question
//
// Exit codes: 0 success; 1 a path was refused, or the clear was declined; 2 usage; 3 sign-in.
#include <sys/stat.h>

#include <algorithm>
#include <iostream>
#include <mutex>

#include "browser/size_text.h"
#include "cli/cli.h"
#include "cli/cli_session.h"
#include "core/file_util.h"
#include "upload/resume_sessions.h"
#include "upload/upload_list.h"
#include "upload/upload_list_file.h"
#include "upload/upload_view.h"

namespace zd::cli {
namespace {

// Boxes of an offline run go to stderr; nothing is asked.
class StderrDialogs final : public Dialogs {
 public:
  DialogResult show(const std::string& caption, const std::string& text, DialogIcon,
                    DialogButtons) override {
    std::cerr << caption << ": " << text << std::endl;
    return DialogResult::Ok;
  }
  void closeByCaption(const std::string&) override {}
};

// The command's own thread is its user-interface thread.
class InlineUi final : public UiThread {
 public:
  void runSync(std::function<void()> fn) override { fn(); }
  void post(std::function<void()> fn) override { fn(); }
  bool isUiThread() const override { return true; }
};

// Folder number of each folder entry (-1 for files and removed entries), in list order.
std::vector<int32_t> FolderNumbers(const TItemToUploadArray& list) {
  std::vector<int32_t> numbers(list.size(), -1);
  int32_t next = 0;
  for (size_t i = 0; i < list.size(); ++i)
    if (!list[i].Deleted && !list[i].IsFile) numbers[i] = next++;
  return numbers;
}

void PrintPlan(const UploadState& state, const std::vector<UploadRow>& rows) {
  auto numbers = FolderNumbers(state.arrayTItemToUpload);
  std::cout << "# caption\tsize\ttype\tParentNo\tLevel\tfolder number\n";
  for (const auto& row : rows) {
    const TItemToUpload& e = state.arrayTItemToUpload[row.Index];
    std::cout << row.Caption << "\t" << row.SizeText << "\t" << row.TypeText << "\t" << e.ParentNo
              << "\t" << e.Level << "\t"
              << (numbers[row.Index] >= 0 ? std::to_string(numbers[row.Index]) : "-") << "\n";
  }
}

int CmdPlan(CliContext& ctx) {
  const bool checkSpace = TakeFlag(ctx.args, "--check-space");
  if (ctx.args.empty()) {
    std::cerr << "usage: zoroduzo-cli plan PATH... [--check-space]" << std::endl;
    return kExitUsage;
  }
  std::unique_ptr<CliEnv> env;
  if (checkSpace) {
    env = MakeCliEnv(ctx);
    if (int rc = SignIn(*env); rc != kExitOk) return rc;
    if (int rc = LoadAccountData(*env); rc != kExitOk) return rc;
  }
  // Offline objects: a log that writes nowhere, boxes on stderr, a view that draws nothing.
  EventLog log;
  StderrDialogs dialogs;
  InlineUi ui;
  SystemClock clock;
  AccountLimits limits;
  SessionState session;
  ServiceProxyHolder proxy;
  AppPaths paths;
  NullUploadListView view;
  UploadState state;
  UploadContext uctx{state, view, log, dialogs, ui, clock, limits, session, proxy, paths};
  UploadList list(uctx, nullptr);

  for (const auto& p : ctx.args) {
    struct stat st;
    if (::stat(p.c_str(), &st) != 0) std::cerr << "Ignored, no such file or folder: " << p << "\n";
  }
  AddPathsResult added = list.AddPathsToUpload(ctx.args);
  int64_t total = 0;
  PrintPlan(state, list.BuildRows(&total));
  std::cout << "TotalSize: " << SizeWithComma(total);
  if (env) {
    const int64_t freeSpace = env->limits.FreeSpace;
    std::cout << (total < freeSpace ? " (black: less than" : " (red: not less than")
              << " the free space " << SizeWithComma(freeSpace) << ")";
  }
  std::cout << std::endl;
  return added.refused.empty() ? kExitOk : kExitFailed;
}

// The resume record of the user as CheckForResume reads it.
void PrintResumeRecord(const TResumeUpload& r) {
  if (!r.Valid) {
    std::cout << "Resume record: none\n";
    return;
  }
  int64_t segments = -1;
  struct stat st;
  if (r.PartSize > 0 && ::stat(r.FileName.c_str(), &st) == 0 && S_ISREG(st.st_mode))
    segments = std::max<int64_t>(1, (st.st_size + r.PartSize - 1) / r.PartSize);
  const size_t counted =
      segments > 0 ? std::min<size_t>(size_t(segments), kPartDoneCount) : kPartDoneCount;
  const auto accepted = std::count(r.PartDone.begin(), r.PartDone.begin() + counted, 1);
  std::cout << "Resume record: " << r.FileName << " (file id " << r.FileId << "): " << accepted
            << " of " << (segments > 0 ? std::to_string(segments) : "?") << " segments accepted\n";
}

int CmdQueue(CliContext& ctx) {
  auto env = MakeCliEnv(ctx);
  const bool clear = !ctx.args.empty() && ctx.args[0] == "clear";
  if (ctx.args.size() > (clear ? 1u : 0u)) {
    std::cerr << "usage: zoroduzo-cli queue [clear [--yes]]" << std::endl;
    return kExitUsage;
  }
  if (clear) {
    // Abandoning cancels the half-uploaded file on the service: that needs a session.
    if (int rc = SignIn(*env); rc != kExitOk) return rc;
  } else if (env->options.RememberMe && !env->options.SavedLogin.empty()) {
    SetUserPaths(env->paths, env->options.SavedLogin);
  } else if (int rc = SignIn(*env); rc != kExitOk) {
    return rc;
  }
  NullUploadListView view;
  UploadState state;
  UploadContext uctx{state,      view,        env->log,     *env->dialogs, env->ui,
                     env->clock, env->limits, env->session, env->proxy,    env->paths};
  ResumeSessions resume(uctx);
  UploadList list(uctx, &resume);
  GetUploadList(uctx, list);
  resume.CheckForResume();
  const bool recordValid = state.ResumeUpload.Valid;
  if (!state.UploadUnfinished && !recordValid) {
    std::cout << "No unfinished upload process." << std::endl;
    return kExitOk;
  }
  if (!clear) {
    const auto& items = state.arrayTItemToUpload;
    if (!items.empty())
      std::cout << "Unfinished upload process into folder id " << items[0].TargetFolderId << ":\n";
    for (const auto& row : list.BuildRows())
      std::cout << (items[row.Index].Uploaded ? "[x] " : "[ ] ") << row.Caption << "\n";
    PrintResumeRecord(state.ResumeUpload);
    std::cout << std::flush;
    return kExitOk;
  }
  state.UploadUnfinished = true;  // a lone resume record is abandoned after the same question
  if (!resume.ConfirmCancelResume()) {
    std::cout << "The unfinished upload process was kept." << std::endl;
    return kExitFailed;
  }
  resume.WaitForCancelThreads();
  std::cout << "The unfinished upload process was abandoned." << std::endl;
  return kExitOk;
}

}  // namespace

ZD_CLI_COMMAND(
    "plan",
    "plan PATH... [--check-space]         rows and TotalSize of adding these paths (offline)",
    CmdPlan);
ZD_CLI_COMMAND(
    "queue",
    "queue [clear [--yes]]                the unfinished upload process; clear abandons it",
    CmdQueue);

}  // namespace zd::cli
