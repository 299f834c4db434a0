/*
 * Checks how SortList orders an account listing for a column and direction, and how
 * MakeListEntries turns the items into list rows. Items come from two helpers, with a file's type
 * text looked up from its extension. Each case compares the captions the list would show, and
 * those captions come out in reverse of the working array.
 */
#include <gtest/gtest.h>

#include "browser/file_list.h"
#include "browser/file_types.h"

namespace zd {
namespace {

// A folder carries the fixed folder type text and a default date, so only the time tests need to
// pass a date.
MyAccountItem Folder(const std::string& name, const std::string& date = "2020-01-01T00:00:00Z") {
  MyAccountItem i;
  i.directory = true;
  i.name = name;
  i.date = date;
  i.typeText = kFolderTypeText;
  return i;
}

// The type text comes from the same extension lookup real items use, so the type sort here follows
// it.
MyAccountItem File(const std::string& name, int64_t size = 0,
                   const std::string& date = "2020-01-01T00:00:00Z") {
  MyAccountItem i;
  i.name = name;
  i.size = size;
  i.date = date;
  i.typeText = FindTypeByExt(ExtractFileExt(name));
  return i;
}

// The names as the list shows them (the working list read from its end).
std::vector<std::string> Shown(MyArrayOf_tns1_AccountItem items, int column, bool ascending) {
  SortList(column, ascending, items);
  std::vector<std::string> out;
  for (const auto& e : MakeListEntries(items)) out.push_back(e.caption);
  return out;
}

using Names = std::vector<std::string>;

// Columns 1 to 4 sort by name, size, type and date. Any other number leaves the array alone, so
// {b, a} still shows reversed as a, b. Names compare without regard to case, with a shorter prefix
// first. Ties in size, type or day fall back to the name in the sort's direction, and a missing
// date counts as the oldest.
TEST(SortList, OrdersAsTheListShowsThem) {
  const struct {
    const char* label;
    MyArrayOf_tns1_AccountItem items;
    int column;
    bool ascending;
    Names shown;
  } cases[] = {
      {"empty folder", {}, 1, true, {}},
      {"one item", {File("a")}, 2, false, {"a"}},
      {"names ignore case, ascending",
       {File("b.txt"), File("A.txt"), File("c.txt")},
       1,
       true,
       {"A.txt", "b.txt", "c.txt"}},
      {"names descending",
       {File("b.txt"), File("A.txt"), File("c.txt")},
       1,
       false,
       {"c.txt", "b.txt", "A.txt"}},
      {"equal sizes fall back to the name",
       {File("b.txt", 2048), File("A.txt", 2048)},
       2,
       true,
       {"A.txt", "b.txt"}},
      {"equal sizes descending, names descending",
       {File("A.txt", 2048), File("b.txt", 2048), File("z", 1)},
       2,
       false,
       {"b.txt", "A.txt", "z"}},
      {"sizes are signed 64-bit",
       {File("big", 5'000'000'000), File("neg", -1), File("mid", 7)},
       2,
       true,
       {"neg", "mid", "big"}},
      {"prefix sorts first", {File("abc"), File("ab"), File("abd")}, 1, true, {"ab", "abc", "abd"}},
      {"only lower-cases A to Z",
       {File("_x"), File("Zed"), File("apple")},
       1,
       true,
       {"_x", "apple", "Zed"}},  // '_' (0x5F) sorts before 'a' but after 'Z'
      {"bytes compare unsigned",
       {File("\xC3\xA9t\xC3\xA9"), File("zoo")},
       1,
       true,
       {"zoo", "\xC3\xA9t\xC3\xA9"}},
      {"folders first delivered, ascending: files on top",
       {Folder("F2"), Folder("F1"), File("b"), File("a")},
       1,
       true,
       {"a", "b", "F1", "F2"}},
      {"folders first delivered, descending: folders on top",
       {Folder("F2"), Folder("F1"), File("b"), File("a")},
       1,
       false,
       {"F2", "F1", "b", "a"}},
      {"files first delivered, ascending: folders on top",
       {File("b"), File("a"), Folder("F2"), Folder("F1")},
       1,
       true,
       {"F1", "F2", "a", "b"}},
      {"size sort leaves folders by name",
       {Folder("B"), Folder("a"), File("x", 9), File("y", 1)},
       2,
       true,
       {"y", "x", "a", "B"}},
      {"type sort then name",
       {File("b.zip"), File("a.txt"), File("c.txt"), File("d")},
       3,
       true,
       {"d", "a.txt", "c.txt", "b.zip"}},  // "file" < "text file" < "zip file"
      {"time ignores the time of day, ties by name",
       {File("late", 0, "2021-05-01T23:00:00Z"), File("early", 0, "2021-05-01T01:00:00Z"),
        File("old", 0, "2019-12-31T12:00:00Z")},
       4,
       true,
       {"old", "early", "late"}},
      {"time sorts folders by date too",
       {Folder("new", "2022-01-01T00:00:00"), Folder("old", "2001-01-01T00:00:00")},
       4,
       true,
       {"old", "new"}},
      {"missing date sorts as the oldest",
       {File("dated"), File("undated", 0, "")},
       4,
       true,
       {"undated", "dated"}},
      {"unknown column leaves the order", {File("b"), File("a")}, 7, true, {"a", "b"}},
      {"interleaved kinds are gathered by the first item's kind",
       {Folder("F2"), File("b"), Folder("F1"), File("a")},
       1,
       true,
       {"a", "b", "F1", "F2"}},
  };
  // Folders and files are gathered into two blocks. Their order on screen depends on which kind
  // the first item is and on the direction: with folders delivered first, files are on top
  // ascending and folders on top descending, and files delivered first flip that. A size sort
  // still orders the folder block by name.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Shown takes the items by value, so each case sorts a copy and the table is left as written.
    // In the unsigned-bytes case the accented name's first byte is above 0x7F, so it sorts after
    // zoo.
    EXPECT_EQ(Shown(c.items, c.column, c.ascending), c.shown);
  }
}

// Entries come in reverse array order, the file first and then the folder. The date column keeps
// the date part as written, so the +01:00 offset does not move 2024-02-29. 1536 bytes show as 2
// KB, and a folder's size column holds one blank.
TEST(SortList, EntriesCarryTheColumnsAndTag) {
  MyArrayOf_tns1_AccountItem items{Folder("Docs", "2023-04-05T06:07:08.000Z"),
                                   File("a.txt", 1536, "2024-02-29T10:00:00+01:00")};
  items[0].id = 7;
  items[0].childRow = 3;
  items[1].id = 9;
  items[1].childRow = -1;
  // Only the file sets imageIndex; the folder's entry shows 0.
  items[1].imageIndex = 40;
  const auto entries = MakeListEntries(items);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], (ListEntry{"a.txt", 40, "2 KB", "Text File", "2024-02-29", true, 9, -1}));
  EXPECT_EQ(entries[1], (ListEntry{"Docs", 0, " ", "File Folder", "2023-04-05", true, 7, 3}));
  // While refreshing, the list holds a single placeholder row with image -1, empty columns, the
  // flag false, id 0 and row -1.
  EXPECT_EQ(ListInRefresh(),
            (std::vector<ListEntry>{{kRefreshingText, -1, "", "", "", false, 0, -1}}));
}

}  // namespace
}  // namespace zd
