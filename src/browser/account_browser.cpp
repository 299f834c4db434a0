/*
 * Drives the account browser between the web service and the view. Service calls run on the
 * calling worker thread through CallWithRetries. Changes the workers make to the rows, the tree
 * and the view are handed to the user-interface thread with runSync, which waits for them.
 * LoadData builds a fresh AccountData off-screen, swaps it in with ReplaceAccount and shows it
 * with ShowLoadedData; when the upload list names a saved folder, it then reloads that folder with
 * UpdateDir. UpdateDir fetches one folder, links its folder items to rows and repaints through
 * FillMyItems, which also applies the sort state that ColumnClick and SortMenuClick change.
 */
#include "browser/account_browser.h"

#include <optional>

#include "browser/file_types.h"
#include "browser/size_text.h"
#include "service/call_retry.h"
#include "browser/login_thread.h"

namespace zd {

// The caller blocks until fn returns, so fn's effects are visible afterwards; fn must not let an
// exception escape, because it runs on a std::thread.
void RunWorkerAndWait(const std::function<void()>& fn) {
  std::thread worker(fn);
  worker.join();
}

namespace {

// Returning the shared pointer keeps the proxy alive for the whole call; an empty holder throws
// inside the retried lambda, like a failed service call.
std::shared_ptr<DesktopApp> Proxy(ServiceProxyHolder& holder) {
  auto p = holder.get();
  if (!p) throw ServiceError("No service proxy");
  return p;
}

}  // namespace

void AccountBrowser::GetFreeSpace() {
  const std::string login = d_.session.UserLogin(), password = d_.session.UserPassword();
  try {
    d_.limits.FreeSpace =
        CallWithRetries(d_.log, d_.clock, "TGetFreeSpaceThread.Execute", "getFreeSpace",
                        [&] { return Proxy(d_.proxy)->getFreeSpace(login, password); });
  } catch (const std::exception&) {
    // Already logged per attempt; the bar keeps showing the previous free space.
  }
}

bool AccountBrowser::LoadData(CancelToken* stop) {
  // The loading window polls loadFinished_, so it must read false until this run ends; dataLoadOk_
  // starts true and is cleared by any failure or cancel.
  dataLoadOk_ = true;
  loadFinished_ = false;
  const std::string login = d_.session.UserLogin(), password = d_.session.UserPassword();
  const auto cancelled = [stop] { return stop && stop->cancelled(); };
  // Every cancel leaves through this; the release store publishes dataLoadOk_ before
  // LoadFinished's acquire load can see true.
  const auto abandon = [this] {
    dataLoadOk_ = false;
    loadFinished_.store(true, std::memory_order_release);
    return false;
  };
  // The folders are read into their own rows here and take the place of the shown ones on
  // the user-interface thread, where the window's models read them.
  AccountData loaded;
  try {
    // Each limit goes straight into the shared atomics when its call succeeds, so a later failure
    // leaves the earlier ones set.
    d_.limits.SpaceLimit = CallWithRetries(
        d_.log, d_.clock, "TGetDataThread.FillTempMas>getSpaceLimit", "getSpaceLimit",
        [&] { return Proxy(d_.proxy)->getSpaceLimit(login, password); }, stop);
    d_.limits.MaxFileSize = CallWithRetries(
        d_.log, d_.clock, "TGetDataThread.FillTempMas>getMaxFileSize", "getMaxFileSize",
        [&] { return Proxy(d_.proxy)->getMaxFileSize(login, password); }, stop);
    if (cancelled()) return abandon();
    RunWorkerAndWait([this] { GetFreeSpace(); });
    const ArrayOf_tns1_AccountItem all = CallWithRetries(
        d_.log, d_.clock, "TGetDataThread.FillTempMas>getAllFolders", "getAllFolders",
        [&] { return Proxy(d_.proxy)->getAllFolders(login, password); }, stop);
    if (cancelled()) return abandon();
    loaded.LoadAllFolders(all);
    // Without a top folder there is nothing to open; a half-built browser would be worse.
    if (!loaded.HasTopFolder()) throw ServiceError("The account has no top folder.");
  } catch (const OperationCancelled&) {
    return abandon();
  } catch (const std::exception& e) {
    if (cancelled()) return abandon();
    d_.log.AddToLog(std::string("TGetDataThread.Execute: ") + e.what());
    dataLoadOk_ = false;
    d_.dialogs.show(kUnexpectedErrorCaption, kUnexpectedErrorText, DialogIcon::Error,
                    DialogButtons::Ok);
    d_.ui.runSync([this] {
      ReplaceAccount(AccountData());
      d_.view.OnlyExitEnabled();
      d_.view.Terminate();
    });
  }
  if (cancelled()) return abandon();
  // Cleared before ShowLoadedData, which sets it only when the upload list names a saved folder.
  savedFolder_ = 0;
  // The step may have been queued just before a cancel; it then shows nothing.
  d_.ui.runSync([&] {
    if (cancelled()) return;
    // After a failure dataLoadOk_ is false, the account was already emptied above, and
    // ShowLoadedData returns at once.
    if (dataLoadOk_) ReplaceAccount(std::move(loaded));
    ShowLoadedData();
  });
  if (cancelled()) return abandon();
  if (dataLoadOk_) {
    // The saved upload folder is read from the service on this thread, never on the
    // user-interface thread; the resume check and the upload list's repaint follow it.
    if (savedFolder_ > 0) UpdateDir(savedFolder_);
    if (cancelled()) return abandon();
    d_.ui.runSync([&] {
      if (cancelled()) return;
      if (d_.checkForResume) d_.checkForResume();
      if (d_.afterLoad) d_.afterLoad();
    });
    if (cancelled()) return abandon();
  }
  loadFinished_.store(true, std::memory_order_release);
  return dataLoadOk_;
}

void AccountBrowser::ReplaceAccount(AccountData&& loaded) {
  // This is checked before the move, because the view is told only when it showed nodes that the
  // move frees. The tree moved in is always empty here, since LoadAllFolders resets it and an
  // empty AccountData has none.
  const bool treeShown = !d_.account.Tree.roots().empty();
  d_.account = std::move(loaded);
  if (treeShown) d_.view.TreeRebuilt(d_.account.Tree);
}

void AccountBrowser::ShowLoadedData() {
  if (!dataLoadOk_) return;
  d_.view.ShowSizeLimit(SizeLimitCaption(d_.limits.MaxFileSize));
  FillSpaceBar(d_.limits.SpaceLimit, d_.limits.FreeSpace);
  const int64_t saved = d_.savedUploadFolder ? d_.savedUploadFolder() : 0;
  if (saved > 0) {
    // Clearing KeepTree makes the later UpdateDir rebuild the tree and select the saved folder's
    // node instead of the root.
    d_.account.KeepTree = false;
    savedFolder_ = saved;  // loaded by LoadData after this step
  } else {
    // RebuildTree always adds the root, so roots().front() exists; selecting it raises the view's
    // navigation to row 1.
    d_.account.RebuildTree();
    d_.view.TreeRebuilt(d_.account.Tree);
    const TreeNode* root = d_.account.Tree.roots().front().get();
    d_.view.SelectNode(root);
    d_.view.ExpandNode(root);
  }
}

void AccountBrowser::FillSpaceBar(int64_t spaceLimit, int64_t freeSpace) {
  d_.view.ShowSpaceBar(ComputeSpaceBar(spaceLimit, freeSpace, d_.decimalSeparator));
}

void AccountBrowser::Logout() {
  d_.account.Reset();
  headerIconColumn_ = -1;
  d_.limits.MaxFileSize = 0;
  d_.limits.FreeSpace = 0;
  d_.view.TreeRebuilt(d_.account.Tree);
  d_.view.ShowList({});
  d_.view.LinkVisible(false);
  FillSpaceBar(0, 0);
  d_.view.ShowSizeLimit(SizeLimitCaption(0));
}

void AccountBrowser::LinkItems(int32_t row, MyArrayOf_tns1_AccountItem& items) {
  AccountData& a = d_.account;
  // Items are walked from last to first, the order LoadAllFolders uses, so rows for new folders
  // are numbered the same way.
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    if (!it->directory) {
      it->childRow = -1;
      it->typeResolved = false;
      continue;
    }
    it->typeText = kFolderTypeText;
    it->imageIndex = kImageFolder;
    it->childRow = a.RowOfFolder(it->id);
    if (it->childRow >= 0) continue;
    // A folder created elsewhere: a new row, and a node under this folder's node if it has one.
    it->childRow = a.AddRow(it->id);
    const std::string name = it->name;
    const int32_t childRow = it->childRow;
    d_.ui.runSync([&] {
      if (TreeNode* parent = a.Tree.FindFirstNodeWithRow(row)) {
        d_.view.TreeNodeAdded(a.Tree.AddChild(parent, name, kImageFolder, childRow));
      }
    });
  }
}

void AccountBrowser::UpdateDir(int64_t folderId) {
  AccountData& a = d_.account;
  d_.ui.runSync([this] {
    if (!d_.view.ListEnabled()) return;
    d_.view.ButtonEnabled(false);
    d_.view.LinkVisible(false);
    d_.view.ShowList(ListInRefresh());
  });
  int32_t row = a.RowOfFolder(folderId);
  // Row 0 holds the items with parent id -1, so a single row means there is no top folder; the
  // reload then only re-enables the button.
  if (row < 0 && a.FolderRowCount() > 1) {
    // An unknown folder (deleted on the service meanwhile): show the top folder instead.
    row = 1;
    folderId = a.FolderRowInfo[1].folderId;
  }
  if (row < 0) {
    d_.ui.runSync([this] { d_.view.ButtonEnabled(true); });
    return;
  }
  const std::string login = d_.session.UserLogin(), password = d_.session.UserPassword();
  std::optional<MyArrayOf_tns1_AccountItem> items;
  try {
    items = ConvertToMyItem(
        CallWithRetries(d_.log, d_.clock, "TfMain.UpdateDir>ConvertToMyItem", "getItems",
                        [&] { return Proxy(d_.proxy)->getItems(login, password, folderId); }));
  } catch (const std::exception&) {
    // The row keeps its previous content, which is shown below.
    d_.dialogs.show(kUnexpectedErrorCaption, kUnexpectedErrorText, DialogIcon::Error,
                    DialogButtons::Ok);
  }
  d_.ui.runSync([&] {
    // The rows change only on the user-interface thread, where the views read them.
    if (items) {
      LinkItems(row, *items);
      a.FolderRows[size_t(row)] = std::move(*items);
      a.FolderRowInfo[size_t(row)].loaded = true;
    }
    a.RecordHistory = false;
    // A background reload stores the row without repainting the list, selecting or expanding.
    if (!a.BackgroundReload) FillMyItems(row, a.SortColumn, a.SortAscending);
    const TreeNode* selected = nullptr;
    // KeepTree spares exactly one rebuild, since it is consumed here.
    if (a.KeepTree) {
      a.KeepTree = false;
    } else {
      a.TreeChangeGuard = false;
      a.RebuildTree();
      d_.view.TreeRebuilt(a.Tree);
      if (!a.BackgroundReload) {
        selected = a.Tree.FindFirstNodeWithRow(row);
        if (selected) d_.view.SelectNode(selected);
      }
      a.TreeChangeGuard = true;
    }
    if (a.BackgroundReload) {
      a.BackgroundReload = false;
    } else if (const TreeNode* n = selected ? selected : a.Tree.FindFirstNodeWithRow(row)) {
      d_.view.ExpandNode(n);
    }
    d_.view.ButtonEnabled(true);
  });
}

void AccountBrowser::FillMyItems(int32_t row, int sortColumn, bool ascending) {
  AccountData& a = d_.account;
  if (row < 0 || row >= a.FolderRowCount()) return;
  d_.limits.CurrentFolderId = a.FolderRowInfo[size_t(row)].folderId;
  MyArrayOf_tns1_AccountItem working;
  auto& items = a.FolderRows[size_t(row)];
  working.reserve(items.size());
  for (auto& item : items) {
    if (!item.directory && !item.typeResolved) {
      const std::string ext = ExtractFileExt(item.name);
      item.typeText = FindTypeByExt(ext);
      item.imageIndex = FindImageByExt(ext);
      item.typeResolved = true;
    }
    working.push_back(item);
  }
  SortList(sortColumn, ascending, working);
  // Sort columns 1..4 map to header columns 0..3, so sorting by type (3) puts the icon on column
  // 2; any other value clears it.
  headerIconColumn_ = sortColumn >= 1 && sortColumn <= 4 ? sortColumn - 1 : -1;
  d_.view.SortHeader(headerIconColumn_, ascending ? kImageArrowUp : kImageArrowDown);
  d_.view.ShowList(MakeListEntries(working));
  a.CurrentRow = row;
}

void AccountBrowser::ColumnClick(int column) {
  AccountData& a = d_.account;
  // Clicking the column that shows the icon reverses the order; any other click sorts ascending.
  // For example, with the icon on 1 and ascending, clicking 1 gives descending by size (SortColumn
  // 2), while clicking 4 or 5 keeps SortColumn and resorts ascending.
  a.SortAscending = column == headerIconColumn_ ? !a.SortAscending : true;
  if (column >= 0 && column < 4) a.SortColumn = column + 1;
  FillMyItems(a.CurrentRow, a.SortColumn, a.SortAscending);
}

void AccountBrowser::SortMenuClick(int item) {
  d_.account.SortAscending = true;
  FillMyItems(d_.account.CurrentRow, item, true);
  d_.view.SortMenuChecked(item);
}

void AccountBrowser::RefreshCurrentFolder() {
  d_.ui.runSync([this] {
    d_.view.ButtonEnabled(false);
    d_.view.LinkVisible(false);
  });
  try {
    RunWorkerAndWait([this] { GetFreeSpace(); });
    UpdateDir(d_.limits.CurrentFolderId);
  } catch (const std::exception& e) {
    d_.log.AddToLog(std::string("TRefreshFolder.Execute: ") + e.what());
    d_.dialogs.show(kUnexpectedErrorCaption, kUnexpectedErrorText, DialogIcon::Error,
                    DialogButtons::Ok);
    d_.ui.runSync([this] { d_.view.ButtonEnabled(true); });
  }
  // The bar is repainted even after a failure, with the last free space known.
  d_.ui.runSync([this] { FillSpaceBar(d_.limits.SpaceLimit, d_.limits.FreeSpace); });
}

}  // namespace zd
