#pragma once
// Folder and file operations of the account browser: the local checks of a new name, the
// service calls of creating, renaming, deleting and pasting (each with the five-attempt
// convention), and the reloads that follow them.
//
// Threads: the checks are pure functions (any thread). FolderOps' calls run on the caller's
// thread (a worker of the window, the command-line front's main thread) and touch nothing but
// the service and the event log: they return what happened, and the caller applies it (shows the
// message, changes the clipboard, reloads folders). The reload helpers run on a worker thread
// and hand every change of the rows and the view to the UiThread through AccountBrowser.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "browser/account_browser.h"
#include "browser/account_data.h"
#include "browser/account_state.h"
#include "browser/file_list.h"
#include "core/event_log.h"
#include "core/ports.h"
#include "service/service_proxy.h"
#include "service/session.h"

namespace zd {

// The nine characters that no file or folder name may hold, in the order the message lists them.
inline constexpr const char* kForbiddenNameChars = "\\/:*?\"<>|";

inline constexpr const char* kUnallowedNameCaption = "Unallowed name";
inline constexpr const char* kEmptyNameText = "File or folder name cannot be empty.";
inline constexpr const char* kFolderExistsText =
    "You already have folder with such name, you should enter unique name!";
inline constexpr const char* kFileExistsText =
    "You already have file with such name, you should enter unique name!";
inline constexpr const char* kCreateErrorCaption = "Folder creation error";
inline constexpr const char* kCreateFailedText = "Folder creation has been failed";
inline constexpr const char* kRenameFolderCaption = "Cannot rename the folder";
inline constexpr const char* kRenameFileCaption = "Cannot rename the file";
inline constexpr const char* kDeleteQuestionCaption = "Moving to the Recycle Bin";
inline constexpr const char* kDeleteQuestionText =
    "Are you sure you want to move selected files/folders to the Recycle Bin?";
inline constexpr const char* kDeleteErrorCaption = "Cannot delete file or folder";
inline constexpr const char* kPasteCaption = "Cannot paste file or folder";
inline constexpr const char* kPasteFailedText =
    "Cannot paste file or folder. Please see logs for more details.";

// A message box the caller shows: caption, text, icon (always with an OK button).
struct OpMessage {
  std::string caption;
  std::string text;
  DialogIcon icon = DialogIcon::Error;
  bool operator==(const OpMessage&) const = default;
};

// "File or folder name cannot contain any of the following characters:", a line feed, a
// carriage return, and the nine characters each preceded by a space.
std::string ForbiddenCharsText();
bool IsForbiddenNameChar(char32_t c);

// The name check of both dialogs: empty or exactly one space -> the empty-name message; a
// forbidden character -> the forbidden-characters message; otherwise nullopt (accepted). Names
// of several spaces, with leading or trailing spaces, dots or non-ASCII letters are accepted.
std::optional<OpMessage> CheckName(const std::string& name);

// Lower case for the letters A to Z only (the duplicate checks ignore no other case).
std::string LowerAZ(std::string text);

// Create: refused when a folder of the target folder's row has the name (A-Z case ignored);
// a file of that name does not count.
std::optional<OpMessage> CheckCreateDuplicate(const MyArrayOf_tns1_AccountItem& row,
                                              const std::string& name);
// Rename: refused when an item of the same kind has the name (A-Z case ignored), the renamed
// item itself included.
std::optional<OpMessage> CheckRenameDuplicate(const MyArrayOf_tns1_AccountItem& row,
                                              const std::string& name, bool isFolder);

// One item to delete, in list order.
struct DeleteItem {
  int64_t id = 0;
  bool isFile = true;
  bool operator==(const DeleteItem&) const = default;
};

// The delete command's items: the starting entry, then every selected entry after it, in list
// order. `selected` holds indexes into `list` (any order); entries without a tag (the
// "Refreshing" line) are skipped. A start outside the list gives the selected entries after it.
std::vector<DeleteItem> CollectDeleteItems(const std::vector<ListEntry>& list,
                                           const std::vector<int>& selected, int start);

// What a paste sends.
struct PasteRequest {
  int64_t toFolderId = 0;
  bool makeCopy = false;
  ArrayOf_xsd_long fileIds;
  ArrayOf_xsd_long dirIds;
  int64_t sourceFolderId = 0;  // the folder the items of a move come from
  bool empty() const { return fileIds.empty() && dirIds.empty(); }
};

// The result of creating or renaming.
enum class OpStatus {
  Done,       // the account changed as asked
  Refused,    // the service answered no (creatNewFolder false, a refused paste)
  Failed,     // five raised calls: nothing is known about the account
  Cancelled,  // the program is ending
};

struct OpResult {
  OpStatus status = OpStatus::Failed;
  std::optional<OpMessage> message;  // what to show; none after success or a cancel
};

struct DeleteResult {
  std::vector<DeleteItem> notDeleted;  // items whose five attempts all raised
  bool cancelled = false;
  std::optional<OpMessage> message;  // the count of items that could not be deleted
};

struct PasteResult {
  OpStatus status = OpStatus::Failed;
  std::string answer;  // the service's refusal text
  std::optional<OpMessage> message;
};

struct FolderOpsDeps {
  SessionState& session;
  ServiceProxyHolder& proxy;
  EventLog& log;
  Clock& clock;
};

// The service calls of the operations; each call is one worker's Execute.
class FolderOps {
 public:
  explicit FolderOps(FolderOpsDeps deps) : d_(deps) {}

  // TNewFolderThread.Execute: creatNewFolder in `parentFolderId` (fixed when the user
  // confirmed). A false answer after an attempt whose answer was lost counts as created: the
  // name was free when the user confirmed, so the folder that holds it now is the one asked for.
  OpResult CreateFolder(int64_t parentFolderId, const std::string& name,
                        CancelToken* token = nullptr);
  // TRenameThread.Execute: renameFolder or renameFile.
  OpResult Rename(int64_t itemId, bool isFolder, const std::string& newName,
                  CancelToken* token = nullptr);
  // TDeleteFileFolderThread.Execute: deleteFile / deleteFolder per item, five attempts each; a
  // failed item is left and the next one follows.
  DeleteResult Delete(const std::vector<DeleteItem>& items, CancelToken* token = nullptr);
  // TPasteFileFolderThread.Execute: pasteFilesDirs. A non-empty answer is a refusal (logged and
  // shown as it stands); five raised calls are a failure.
  PasteResult Paste(const PasteRequest& request, CancelToken* token = nullptr);

 private:
  FolderOpsDeps d_;
};

// The reloads after a paste, decided from the request and the state before the paste.
struct PasteFollowUp {
  bool keepTree = false;                   // no folder moved: the next reload keeps the tree
  std::vector<int64_t> backgroundReloads;  // folder ids, reloaded in this order
  bool reselectCurrent = false;            // select the current folder's node (the root when none)
  bool refresh = false;                    // the refresh of free space and current folder
  bool operator==(const PasteFollowUp&) const = default;
};

// After a successful paste (or five raised calls: `status` Failed, which only refreshes).
// `cutPending` is the clipboard's CutPending before the paste.
PasteFollowUp PlanPasteFollowUp(const PasteRequest& request, OpStatus status, bool cutPending,
                                int64_t currentFolderId);

// Everything the reloads need. Worker thread; the view and the rows change on the UiThread.
struct ReloadDeps {
  AccountBrowser& browser;
  AccountData& account;
  AccountLimits& limits;
  UiThread& ui;
  BrowserView& view;
};

void RunPasteFollowUp(ReloadDeps d, const PasteFollowUp& plan);
// After a create or rename in `folderId`: the current folder is reloaded as usual; another
// folder (the user navigated away meanwhile) is reloaded in the background.
void ReloadChangedFolder(ReloadDeps d, int64_t folderId);

// "N items could not be deleted. ..." for the delete result.
std::string NotDeletedText(size_t count);

}  // namespace zd
