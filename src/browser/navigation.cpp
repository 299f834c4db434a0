/*
 * Keeps a browser-like history of folder rows with a cursor, HistoryPos. Selected cuts off the
 * entries ahead of the cursor and appends the new row, while Back and Forward only move the
 * cursor. Back and Forward switch off RecordHistory, so the selection they cause is not recorded a
 * second time. The free functions decide whether to ask about an unfinished upload, find a file's
 * download link, and screen links before they reach the browser.
 */
#include "browser/navigation.h"

#include <algorithm>
#include <cctype>

#include "core/browser_launcher.h"

namespace zd {

void Navigation::Reset() {
  HistoryNodes.clear();
  HistoryPos = -1;
  RecordHistory = true;
}

void Navigation::Selected(int32_t row) {
  // The flag is switched back on before the early return, so exactly one selection is skipped.
  const bool record = RecordHistory;
  RecordHistory = true;
  if (!record) return;
  if (HistoryPos >= 0 && HistoryNodes[size_t(HistoryPos)] == row) return;
  // Example: history [5,7,9] with the cursor on 7 (pos 1); selecting 12 makes pos 2, cuts to [5,7]
  // and appends, giving [5,7,12].
  ++HistoryPos;
  HistoryNodes.resize(size_t(HistoryPos));  // drops the entries ahead of the old position
  HistoryNodes.push_back(row);
}

std::optional<int32_t> Navigation::Back() {
  if (!CanBack()) return std::nullopt;
  --HistoryPos;
  RecordHistory = false;
  return HistoryNodes[size_t(HistoryPos)];
}

std::optional<int32_t> Navigation::Forward() {
  if (!CanForward()) return std::nullopt;
  ++HistoryPos;
  RecordHistory = false;
  return HistoryNodes[size_t(HistoryPos)];
}

bool ConfirmLeaveUnfinishedUpload(Dialogs& dialogs, bool uploadUnfinished,
                                  const std::function<void()>& cancelResume) {
  // Without an unfinished upload the change goes ahead and nothing is asked.
  if (!uploadUnfinished) return true;
  if (dialogs.show(kResumeQuestionCaption, kResumeQuestionText, DialogIcon::Question,
                   DialogButtons::YesNo) != DialogResult::Yes)
    return false;
  // Runs only after "Yes", so "No" leaves the resumable upload as it is.
  if (cancelResume) cancelResume();
  return true;
}

bool TreeChangeNeedsQuestion(bool startingUp, bool uploadUnfinished, bool treeChangeGuard) {
  return !startingUp && uploadUnfinished && treeChangeGuard;
}

std::optional<std::string> DownloadLinkOf(const MyArrayOf_tns1_AccountItem& row, int64_t id) {
  auto it = std::find_if(row.begin(), row.end(),
                         [id](const MyAccountItem& i) { return i.id == id && !i.directory; });
  if (it == row.end()) return std::nullopt;
  return it->downloadLink;
}

bool IsWebLink(std::string_view link) {
  auto startsWithNoCase = [&](std::string_view prefix) {
    if (link.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(link[i])) != prefix[i]) return false;
    return true;
  };
  size_t hostStart = 0;
  if (startsWithNoCase("https://"))
    hostStart = 8;
  else if (startsWithNoCase("http://"))
    hostStart = 7;
  else
    return false;
  if (hostStart >= link.size() || link[hostStart] == '/') return false;
  // No control characters or spaces: they have no place in an address and could be read as
  // separate arguments by a launcher.
  return std::none_of(link.begin(), link.end(), [](char c) {
    // Bytes of 0x80 and above pass, so non-ASCII host or path bytes are not refused here.
    return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f;
  });
}

bool OpenDownloadLink(Shell& shell, Dialogs& dialogs, EventLog& log, const std::string& link) {
  if (!IsWebLink(link)) {
    // The logged link is cut to 200 characters.
    log.AddToLog("OpenInternetExplorer: not a web address: " + link.substr(0, 200));
    dialogs.show("System error", "Error while opening browser", DialogIcon::Error,
                 DialogButtons::Ok);
    return false;
  }
  return OpenInternetExplorer(shell, dialogs, log, link);
}

}  // namespace zd
