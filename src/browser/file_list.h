#pragma once
// Sorting a folder's items for the file list and turning them into list entries.
// Pure functions on copies; any thread.
#include <cstdint>
#include <string>
#include <vector>

#include "browser/account_data.h"

namespace zd {

inline constexpr const char* kRefreshingText = "Refreshing the directory. Please wait...";

// One line of the file list.
struct ListEntry {
  std::string caption;
  int imageIndex = -1;
  std::string sizeText;  // " " for a folder
  std::string typeText;
  std::string timeText;  // yyyy-mm-dd
  bool hasTag = false;   // false only for the "Refreshing" placeholder
  int64_t id = 0;        // ItemTag
  int32_t childRow = -1;
  bool operator==(const ListEntry&) const = default;
};

// The date key year * 10000 + month * 100 + day of a dateTime text; 0 when it has no date.
int32_t DateKey(const std::string& date);

// Sorts the working list in place for sort column 1 (name), 2 (size), 3 (type) or 4 (time);
// any other column leaves it unchanged. With `ascending` true the list shows (read from its
// end, as the file list does) every group in ascending order. Folders and files are sorted as
// two groups: items of the kind of the first item form the first group, and a false flag puts
// the other group first. Keys that compare equal fall back to the name in the same direction.
void SortList(int sortColumn, bool ascending, MyArrayOf_tns1_AccountItem& working);

// The file list's lines for a sorted working list: last item first.
std::vector<ListEntry> MakeListEntries(const MyArrayOf_tns1_AccountItem& working);

// The placeholder line shown while a folder reloads.
std::vector<ListEntry> ListInRefresh();

}  // namespace zd
