/*
 * Implements the name checks, the service operations and the reloads that follow them. Each
 * FolderOps method reads the login and password once and wraps one proxy call in CallWithRetries
 * under a log label. It then maps the outcome to a status: a normal return is Done,
 * OperationCancelled is Cancelled, and any other std::exception escaping the retries is Failed
 * with a message. PlanPasteFollowUp turns a paste's status into a plan that RunPasteFollowUp
 * carries out, changing AccountData flags only through ui.runSync around each UpdateDir.
 */
#include "browser/folder_ops.h"

#include <algorithm>
#include <cstring>

#include "service/call_retry.h"
#include "browser/login_thread.h"

namespace zd {
namespace {

// Throws instead of returning null, so a missing proxy surfaces inside the retried lambda as a
// raised call rather than a null dereference.
std::shared_ptr<DesktopApp> Proxy(ServiceProxyHolder& holder) {
  auto p = holder.get();
  if (!p) throw ServiceError("No service proxy");
  return p;
}

OpMessage UnexpectedError() { return {kUnexpectedErrorCaption, kUnexpectedErrorText}; }

}  // namespace

std::string ForbiddenCharsText() {
  std::string text = "File or folder name cannot contain any of the following characters:\n\r";
  for (const char* c = kForbiddenNameChars; *c; ++c) {
    text += ' ';
    text += *c;
  }
  return text;
}

bool IsForbiddenNameChar(char32_t c) {
  // The zero test matters because strchr also finds the terminating NUL, so a NUL would otherwise
  // count as forbidden; the 0x80 bound keeps values such as 0x12F from wrapping into an ASCII
  // char.
  return c < 0x80 && c != 0 && std::strchr(kForbiddenNameChars, int(c)) != nullptr;
}

std::optional<OpMessage> CheckName(const std::string& name) {
  if (name.empty() || name == " ") return OpMessage{kUnallowedNameCaption, kEmptyNameText};
  // The nine characters are ASCII; a byte of a multi-byte UTF-8 sequence is never below 0x80,
  // so a byte-wise search finds exactly the characters.
  for (unsigned char c : name) {
    if (IsForbiddenNameChar(c)) return OpMessage{kUnallowedNameCaption, ForbiddenCharsText()};
  }
  return std::nullopt;
}

std::string LowerAZ(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

namespace {

// Equal when lower-cased for A to Z only; no copies (a folder may hold 100,000 items).
bool SameNameAZ(const std::string& a, const std::string& b) {
  // Folding A-Z never changes the length, so different sizes can never match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::optional<OpMessage> CheckCreateDuplicate(const MyArrayOf_tns1_AccountItem& row,
                                              const std::string& name) {
  for (const auto& item : row) {
    // Only folders count: an existing file "Docs" does not block a new folder "docs".
    if (item.directory && SameNameAZ(item.name, name))
      return OpMessage{kCreateErrorCaption, kFolderExistsText};
  }
  return std::nullopt;
}

std::optional<OpMessage> CheckRenameDuplicate(const MyArrayOf_tns1_AccountItem& row,
                                              const std::string& name, bool isFolder) {
  for (const auto& item : row) {
    // The renamed item is in the row too, so renaming "Report" to "report" finds the item itself
    // and is refused.
    if (item.directory == isFolder && SameNameAZ(item.name, name)) {
      return isFolder ? OpMessage{kRenameFolderCaption, kFolderExistsText}
                      : OpMessage{kRenameFileCaption, kFileExistsText};
    }
  }
  return std::nullopt;
}

std::vector<DeleteItem> CollectDeleteItems(const std::vector<ListEntry>& list,
                                           const std::vector<int>& selected, int start) {
  // Example: with five entries, selected {4,1,3,3} and start 2, the rows are [2,3,4]; 1 comes
  // before the start and the second 3 is removed by unique. With start -1, the rows are [1,3,4].
  std::vector<int> rows;
  if (start >= 0 && start < int(list.size())) rows.push_back(start);
  std::vector<int> after;
  for (int i : selected)
    if (i > start && i < int(list.size())) after.push_back(i);
  std::sort(after.begin(), after.end());
  after.erase(std::unique(after.begin(), after.end()), after.end());
  rows.insert(rows.end(), after.begin(), after.end());
  std::vector<DeleteItem> items;
  for (int i : rows) {
    const ListEntry& e = list[size_t(i)];
    // childRow -1 marks a file entry; any other value is a folder, the same rule SelectionFromList
    // uses.
    if (e.hasTag) items.push_back({e.id, e.childRow == -1});
  }
  return items;
}

OpResult FolderOps::CreateFolder(int64_t parentFolderId, const std::string& name,
                                 CancelToken* token) {
  // Read once, so every attempt sends the same credentials.
  const std::string login = d_.session.UserLogin(), password = d_.session.UserPassword();
  bool answerLost = false;
  try {
    const bool created = CallWithRetries(
        d_.log, d_.clock, "TNewFolderThread.Execute", "creatNewFolder",
        [&] {
          // Any raised attempt other than a cancel marks the answer as lost and is rethrown, so
          // CallWithRetries still sees it and retries.
          try {
            return Proxy(d_.proxy)->creatNewFolder(login, password, parentFolderId, name);
          } catch (const OperationCancelled&) {
            throw;
          } catch (...) {
            answerLost = true;
            throw;
          }
        },
        token);
    // Example: attempt 1 raises after the folder may have been created, then attempt 2 answers
    // false because the name is now taken; answerLost turns this into Done. A false answer with no
    // earlier raise is a real refusal.
    if (created || answerLost) return {OpStatus::Done, std::nullopt};
    return {OpStatus::Refused, OpMessage{kCreateErrorCaption, kCreateFailedText}};
  } catch (const OperationCancelled&) {
    return {OpStatus::Cancelled, std::nullopt};
  } catch (const std::exception&) {
    return {OpStatus::Failed, UnexpectedError()};
  }
}

OpResult FolderOps::Rename(int64_t itemId, bool isFolder, const std::string& newName,
                           CancelToken* token) {
  const std::string login = d_.session.UserLogin(), password = d_.session.UserPassword();
  try {
    CallWithRetries(
        d_.log, d_.clock, "TRenameThread.Execute", isFolder ? "renameFolder" : "renameFile",
        [&] {
          if (isFolder)
            Proxy(d_.proxy)->renameFolder(login, password, itemId, newName);
          else
            Proxy(d_.proxy)->renameFile(login, password, itemId, newName);
        },
        token);
    // CallWithRetries returned, so the last attempt did not raise; the rename call has no answer
    // to check.
    return {OpStatus::Done, std::nullopt};
  } catch (const OperationCancelled&) {
    return {OpStatus::Cancelled, std::nullopt};
  } catch (const std::exception&) {
    return {OpStatus::Failed, UnexpectedError()};
  }
}

std::string NotDeletedText(size_t count) {
  return (count == 1 ? std::string("1 item") : std::to_string(count) + " items") +
         " could not be deleted. Please see logs for more details.";
}

DeleteResult FolderOps::Delete(const std::vector<DeleteItem>& items, CancelToken* token) {
  const std::string login = d_.session.UserLogin(), password = d_.session.UserPassword();
  DeleteResult result;
  // Each item gets its own retries, so one failing item does not stop the rest.
  for (const DeleteItem& item : items) {
    try {
      CallWithRetries(
          d_.log, d_.clock, "TDeleteFileFolderThread.Execute",
          item.isFile ? "deleteFile" : "deleteFolder",
          [&] {
            if (item.isFile)
              Proxy(d_.proxy)->deleteFile(login, password, item.id);
            else
              Proxy(d_.proxy)->deleteFolder(login, password, item.id);
          },
          token);
    } catch (const OperationCancelled&) {
      // Items after the cancelled one are in neither list; the message is not built.
      result.cancelled = true;
      return result;
    } catch (const std::exception&) {
      // A failed item is recorded and the loop moves on; e.g. three failures give "3 items could
      // not be deleted...".
      result.notDeleted.push_back(item);
    }
  }
  if (!result.notDeleted.empty())
    result.message = OpMessage{kDeleteErrorCaption, NotDeletedText(result.notDeleted.size())};
  return result;
}

PasteResult FolderOps::Paste(const PasteRequest& r, CancelToken* token) {
  const std::string login = d_.session.UserLogin(), password = d_.session.UserPassword();
  // Counts the lambda's runs, so the log line names the attempt that answered, e.g. "(2)" when the
  // first raised.
  int attempt = 0;
  try {
    std::string answer = CallWithRetries(
        d_.log, d_.clock, "TPasteFileFolderThread.Execute", "pasteFilesDirs",
        [&] {
          ++attempt;
          return Proxy(d_.proxy)->pasteFilesDirs(login, password, r.toFolderId, r.makeCopy,
                                                 r.fileIds, r.dirIds);
        },
        token);
    // An empty answer is the service's success.
    if (answer.empty()) return {OpStatus::Done, {}, std::nullopt};
    d_.log.AddToLog("TPasteFileFolderThread.Execute > web.pasteFilesDirs (" +
                    std::to_string(attempt) + "): " + answer);
    PasteResult refused{OpStatus::Refused, answer, OpMessage{kPasteCaption, answer}};
    return refused;
  } catch (const OperationCancelled&) {
    return {OpStatus::Cancelled, {}, std::nullopt};
  } catch (const std::exception&) {
    return {OpStatus::Failed, {}, OpMessage{kPasteCaption, kPasteFailedText}};
  }
}

// Example: moving only files from folder 10 into 20 while 10 is current, with CutPending set,
// gives keepTree true, reloads [20,10], reselectCurrent and refresh. A copy gives no reloads and
// refresh true. Refused and Cancelled give an empty plan.
PasteFollowUp PlanPasteFollowUp(const PasteRequest& r, OpStatus status, bool cutPending,
                                int64_t currentFolderId) {
  PasteFollowUp plan;
  if (status == OpStatus::Failed) {
    // No answer arrived: nothing is known to have moved, but the account is shown as it is.
    plan.refresh = true;
    return plan;
  }
  if (status != OpStatus::Done) return plan;
  // No folder was pasted, so the tree's shape is unchanged.
  plan.keepTree = r.dirIds.empty();
  if (!r.makeCopy) {
    // The current folder is left out of the background reloads.
    if (r.toFolderId != currentFolderId) plan.backgroundReloads.push_back(r.toFolderId);
    plan.backgroundReloads.push_back(r.sourceFolderId);
    plan.reselectCurrent = true;
  }
  plan.refresh = cutPending || r.makeCopy;
  return plan;
}

void RunPasteFollowUp(ReloadDeps d, const PasteFollowUp& plan) {
  AccountData& a = d.account;
  // KeepTree is set before the reloads and cleared only at the end, so every reload and the
  // refresh in between keep the tree.
  if (plan.keepTree) d.ui.runSync([&] { a.KeepTree = true; });
  for (int64_t folderId : plan.backgroundReloads) {
    d.ui.runSync([&] { a.BackgroundReload = true; });
    d.browser.UpdateDir(folderId);
    // A reload that found no row to load leaves the flag set; it must not hide the next one.
    d.ui.runSync([&] { a.BackgroundReload = false; });
  }
  if (plan.reselectCurrent) {
    d.ui.runSync([&] {
      // After a move, the current folder's row may sit under a different tree node, so the node is
      // looked up again by row.
      const TreeNode* node = a.Tree.FindFirstNodeWithRow(a.RowOfFolder(d.limits.CurrentFolderId));
      // The current folder vanished from the tree (moved below a folder that is not shown):
      // show the top folder rather than a list nobody can reach.
      if (!node && !a.Tree.roots().empty()) node = a.Tree.roots().front().get();
      if (node) d.view.SelectNode(node);
    });
  }
  if (plan.refresh) d.browser.RefreshCurrentFolder();
  if (plan.keepTree) d.ui.runSync([&] { a.KeepTree = false; });
}

void ReloadChangedFolder(ReloadDeps d, int64_t folderId) {
  // The current folder reloads visibly; the flag is cleared afterwards in both cases.
  if (folderId != d.limits.CurrentFolderId)
    d.ui.runSync([&] { d.account.BackgroundReload = true; });
  d.browser.UpdateDir(folderId);
  d.ui.runSync([&] { d.account.BackgroundReload = false; });
}

}  // namespace zd
