#pragma once
// Moving through the account's folders: the history of opened folders (Back, Forward), the
// question about an unfinished upload before a folder change, and the download link of a
// file. Plain logic; the main window asks it what to select and show.
//
// History entries are folder rows, not positions in the tree: after the tree is rebuilt,
// Back and Forward still open the folder the user saw (a row's node is found again by row).
//
// Threads: the user-interface thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/account_data.h"
#include "core/event_log.h"
#include "core/ports.h"

namespace zd {

inline constexpr const char* kResumeQuestionCaption = "Resume uploading";
inline constexpr const char* kResumeQuestionText =
    "The last upload process was not completed. It will be impossible to resume uploading after "
    "that. \n\rWould you like to continue?";
inline constexpr const char* kDownloadLinkWaitText = "Wait while getting the link...";

class Navigation {
 public:
  // Empty history; the next selection is recorded (start-up, logout, a new data load).
  void Reset();

  // A folder row became the selected one. Records it unless recording was switched off for
  // this one selection (Back, Forward, the re-selection after a reload), then switches
  // recording back on. Selecting the row that the current entry already holds adds nothing.
  void Selected(int32_t row);
  // The next selection is not recorded.
  void SkipNextRecord() { RecordHistory = false; }

  // The row to select for Back / Forward; nothing when there is no such entry. Recording is
  // off for the selection that follows.
  std::optional<int32_t> Back();
  std::optional<int32_t> Forward();
  bool CanBack() const { return HistoryPos > 0; }
  bool CanForward() const { return HistoryPos + 1 < int32_t(HistoryNodes.size()); }

  std::vector<int32_t> HistoryNodes;  // folder rows, oldest first
  int32_t HistoryPos = -1;
  bool RecordHistory = true;
};

// The unfinished-upload question before a folder change: true when the change may go on.
// Without an unfinished upload nothing is asked. "Yes" runs `cancelResume` (after which the
// question is not repeated); "No" refuses the change.
bool ConfirmLeaveUnfinishedUpload(Dialogs& dialogs, bool uploadUnfinished,
                                  const std::function<void()>& cancelResume);

// The tree asks before its selection changes only outside the start-up, while the tree is not
// being rebuilt, and with an unfinished upload waiting.
bool TreeChangeNeedsQuestion(bool startingUp, bool uploadUnfinished, bool treeChangeGuard);

// The download link of the item with this id in a folder row; nothing when no item has the id
// (the link area then stays hidden rather than showing another file's link).
std::optional<std::string> DownloadLinkOf(const MyArrayOf_tns1_AccountItem& row, int64_t id);

// Whether a link from the service may be handed to the web browser: an http or https address
// with a host. Anything else (a local path, file:, javascript:, an empty text) is refused.
bool IsWebLink(std::string_view link);

// Opens a download link in the web browser. A link that is not a web address is refused with
// "Error while opening browser" ("System error") and logged; nothing is handed to the desktop.
bool OpenDownloadLink(Shell& shell, Dialogs& dialogs, EventLog& log, const std::string& link);

}  // namespace zd
