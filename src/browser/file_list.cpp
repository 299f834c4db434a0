#include "browser/file_list.h"

#include <algorithm>
#include <cstdlib>

#include "browser/size_text.h"

namespace zd {

int32_t DateKey(const std::string& date) {
  // yyyy-mm-dd at the start; anything else has no date.
  if (date.size() < 10 || date[4] != '-' || date[7] != '-') return 0;
  auto digits = [&](size_t from, size_t n) {
    int32_t v = 0;
    for (size_t i = from; i < from + n; ++i) {
      if (date[i] < '0' || date[i] > '9') return -1;
      v = v * 10 + (date[i] - '0');
    }
    return v;
  };
  int32_t y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
  if (y < 0 || m < 0 || d < 0) return 0;
  return y * 10000 + m * 100 + d;
}

namespace {

std::string LowerAZ(const std::string& s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// Keys of one item for one sort: a numeric key (size or date), a text key (type) and the name.
struct Keyed {
  int64_t number = 0;
  std::string text;
  std::string name;
  size_t index = 0;
};

enum class KeyKind { NameOnly, Size, Type, Date };

KeyKind KindFor(int sortColumn, bool folders) {
  switch (sortColumn) {
    case 2:
      return folders ? KeyKind::NameOnly : KeyKind::Size;
    case 3:
      return folders ? KeyKind::NameOnly : KeyKind::Type;
    case 4:
      return KeyKind::Date;
    default:
      return KeyKind::NameOnly;
  }
}

// Sorts [first, last) of `items`. The working list is read from its end, so "ascending" on
// screen means descending here.
void SortRange(MyArrayOf_tns1_AccountItem& items, size_t first, size_t last, KeyKind kind,
               bool ascending) {
  if (last - first < 2) return;
  std::vector<Keyed> keys(last - first);
  for (size_t i = first; i < last; ++i) {
    Keyed& k = keys[i - first];
    const MyAccountItem& it = items[i];
    k.index = i;
    k.name = LowerAZ(it.name);
    if (kind == KeyKind::Size) k.number = it.size;
    if (kind == KeyKind::Date) k.number = DateKey(it.date);
    if (kind == KeyKind::Type) k.text = LowerAZ(it.typeText);
  }
  auto less = [](const Keyed& a, const Keyed& b) {
    if (a.number != b.number) return a.number < b.number;
    if (a.text != b.text) return a.text < b.text;
    return a.name < b.name;
  };
  if (ascending)
    std::stable_sort(keys.begin(), keys.end(),
                     [&](const Keyed& a, const Keyed& b) { return less(b, a); });
  else
    std::stable_sort(keys.begin(), keys.end(), less);
  MyArrayOf_tns1_AccountItem sorted;
  sorted.reserve(keys.size());
  for (const Keyed& k : keys) sorted.push_back(std::move(items[k.index]));
  std::move(sorted.begin(), sorted.end(), items.begin() + std::ptrdiff_t(first));
}

}  // namespace

void SortList(int sortColumn, bool ascending, MyArrayOf_tns1_AccountItem& working) {
  if (sortColumn < 1 || sortColumn > 4 || working.size() < 2) return;
  // FileFolderSort: the kind of the first item forms the first block (items arrive as two
  // blocks; interleaved items are gathered by kind, keeping their order). A false flag puts
  // the other block first.
  const bool firstIsFolder = working.front().directory;
  auto firstBlockEnd =
      std::stable_partition(working.begin(), working.end(),
                            [&](const MyAccountItem& i) { return i.directory == firstIsFolder; });
  if (!ascending) std::rotate(working.begin(), firstBlockEnd, working.end());
  const size_t n = working.size();
  size_t boundary = 0;  // end of the first range
  while (boundary + 1 < n && working[boundary].directory == working[boundary + 1].directory)
    ++boundary;
  ++boundary;
  const bool frontFolders = working.front().directory;
  SortRange(working, 0, boundary, KindFor(sortColumn, frontFolders), ascending);
  SortRange(working, boundary, n, KindFor(sortColumn, !frontFolders), ascending);
}

std::vector<ListEntry> MakeListEntries(const MyArrayOf_tns1_AccountItem& working) {
  std::vector<ListEntry> out;
  out.reserve(working.size());
  for (auto it = working.rbegin(); it != working.rend(); ++it) {
    ListEntry e;
    e.caption = it->name;
    e.imageIndex = it->imageIndex;
    e.sizeText = it->directory ? " " : SizeWithComma(it->size);
    e.typeText = it->typeText;
    e.timeText = it->date.substr(0, 10);
    e.hasTag = true;
    e.id = it->id;
    e.childRow = it->childRow;
    out.push_back(std::move(e));
  }
  return out;
}

std::vector<ListEntry> ListInRefresh() {
  ListEntry e;
  e.caption = kRefreshingText;
  e.imageIndex = -1;
  return {e};
}

}  // namespace zd
