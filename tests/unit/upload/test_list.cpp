// The upload list: folder expansion and numbering, rows, removal with renumbering, refusals.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "browser/file_types.h"
#include "browser/size_text.h"
#include "test_list_fixture.h"
#include "upload/quoted_paths.h"

namespace zd::test {
namespace {

// Top-level entries have ParentNo -1 and Level -1. Folders get numbers in list order from 0, a
// child's ParentNo is its folder's number, and Level counts depth from 0 for direct children.
struct Expected {
  std::string path;  // relative to the temporary folder
  int32_t parentNo;
  int32_t level;
  bool isFile;
};

// Reads the array under the state lock and compares full paths built from the relative ones.
void ExpectEntries(ListFixture& f, const std::vector<Expected>& expected) {
  auto lock = f.state.lock();
  const auto& list = f.state.arrayTItemToUpload;
  ASSERT_EQ(list.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("entry " + std::to_string(i) + " " + expected[i].path);
    EXPECT_EQ(list[i].Path, f.dir.file(expected[i].path));
    EXPECT_EQ(list[i].ParentNo, expected[i].parentNo);
    EXPECT_EQ(list[i].Level, expected[i].level);
    EXPECT_EQ(list[i].IsFile, expected[i].isFile);
  }
}

// Captions indent by four spaces per Level + 1: Level -1 gets none, 0 gets four and 1 gets eight.
std::vector<std::string> Captions(const ListFixture& f) {
  std::vector<std::string> c;
  for (const auto& r : f.view.snapshot().rows) c.push_back(r.Caption);
  return c;
}

TEST(UploadList, FolderTreeIsNumberedInListOrder) {
  ListFixture f;
  // An empty folder is still an entry of its own.
  f.makeTree("pre", {});
  // Hidden files are part of the tree; subfolders come before the folder's own files.
  std::string top = f.makeTree("top", {"a/fa.txt", "b/.fb", "f1.txt", "f2.jpg"});
  f.list.AddPathsToUpload({f.dir.file("pre")});
  f.list.AddPathsToUpload({top + "/"});  // a trailing delimiter names the same folder

  // Folder numbers: pre 0, top 1, a 2, b 3, which gives FolderCount 4.
  ExpectEntries(f, {
                       {"pre", -1, -1, false},
                       {"top", -1, -1, false},
                       {"top/a", 1, 0, false},
                       {"top/a/fa.txt", 2, 1, true},
                       {"top/b", 1, 0, false},
                       {"top/b/.fb", 3, 1, true},
                       {"top/f1.txt", 1, 0, true},
                       {"top/f2.jpg", 1, 0, true},
                   });
  EXPECT_EQ(f.state.FolderCount, 4);
  EXPECT_EQ(Captions(f), (std::vector<std::string>{"pre", "top", "    a", "        fa.txt", "    b",
                                                   "        .fb", "    f1.txt", "    f2.jpg"}));
  auto rows = f.view.snapshot().rows;
  EXPECT_EQ(rows[1].TypeText, "Folder");
  // Folder rows show icon 0 and no size.
  EXPECT_EQ(rows[1].CaptionIcon, 0);
  EXPECT_EQ(rows[1].SizeText, "");
  EXPECT_EQ(rows[3].TypeText, FindTypeByExt(".txt"));
  EXPECT_EQ(rows[3].CaptionIcon, FindImageByExt(".txt"));
  EXPECT_EQ(rows[3].SizeText, SizeWithComma(8));
  EXPECT_EQ(rows[3].State, EntryState::Idle);
  EXPECT_EQ(rows[3].Level, 1);
  EXPECT_EQ(rows[3].Index, 3);
  EXPECT_EQ(f.state.TotalSize,
            8 + 5 + 6 + 6);  // each file holds as many bytes as its relative path
  EXPECT_TRUE(f.view.snapshot().clearAllEnabled);
  EXPECT_TRUE(f.view.snapshot().uploadEnabled);
  EXPECT_TRUE(f.view.snapshot().listShown);
  EXPECT_FALSE(f.view.snapshot().unavailableVisible);

  // The same path again is a second entry.
  f.list.AddPathsToUpload({top + "/f1.txt", f.dir.file("nothing-here")});
  EXPECT_EQ(f.view.snapshot().rows.size(), 9u);
  EXPECT_EQ(f.view.snapshot().rows.back().Caption, "f1.txt");
}

TEST(UploadList, RemovingAFolderTakesItsContentsAndRenumbers) {
  ListFixture f;
  // Folder numbers: x 0, x1 1, y 2, y1 3.
  std::string x = f.makeTree("x", {"x1/f", "g"});
  std::string y = f.makeTree("y", {"y1/h"});
  f.list.AddPathsToUpload({x, y});
  // x=0 x1=1 x1/f x/g y=2 y1=3 y1/h
  ASSERT_EQ(f.state.FolderCount, 4);

  ASSERT_TRUE(f.list.DeleteItem({0}));  // only the folder row is named
  ExpectEntries(f, {
                       {"x", -1, -1, false},
                       {"x/x1", 0, 0, false},
                       {"x/x1/f", 1, 1, true},
                       {"x/g", 0, 0, true},
                       {"y", -1, -1, false},
                       {"y/y1", 0, 0, false},
                       {"y/y1/h", 1, 1, true},
                   });
  {
    auto lock = f.state.lock();
    // Removed entries stay in the array, marked Deleted, until the whole list is emptied.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(f.state.arrayTItemToUpload[i].Deleted) << i;
  }
  EXPECT_EQ(f.state.FolderCount, 2);
  auto rows = f.view.snapshot().rows;
  ASSERT_EQ(rows.size(), 3u);
  // Only y, y1 and h are left as rows, keeping their array indices 4 to 6.
  EXPECT_EQ(rows[0].Index, 4);  // rows keep their array index after removals
  EXPECT_EQ(rows[2].Index, 6);

  std::string z = f.makeTree("z", {"zf"});
  f.list.AddPathsToUpload({z});
  {
    auto lock = f.state.lock();
    const auto& list = f.state.arrayTItemToUpload;
    EXPECT_EQ(list[8].Path, z + "/zf");
    // Entries 7 and 8 are z and zf.
    EXPECT_EQ(list[8].ParentNo, 2);  // z took number 2, the count of folders left
  }
  EXPECT_EQ(f.state.FolderCount, 3);

  // Removing every row empties the list as the clear command does.
  ASSERT_TRUE(f.list.DeleteItem({4, 7}));
  EXPECT_TRUE(f.state.arrayTItemToUpload.empty());
  EXPECT_EQ(f.state.FolderCount, 0);
  EXPECT_EQ(f.view.snapshot().totalText, "0 KB");
  EXPECT_FALSE(f.view.snapshot().clearAllEnabled);
  EXPECT_FALSE(f.view.snapshot().uploadEnabled);
  f.list.AddPathsToUpload({z});
  // Numbering starts again: z is folder 0, so zf at index 1 has ParentNo 0.
  EXPECT_EQ(f.state.arrayTItemToUpload[1].ParentNo, 0);
}

// The total is red whenever the free space is at most the total: a 2048-byte total is red against
// 2048 or 100 and black against 2049.
TEST(UploadList, TotalSizeColourAgainstFreeSpace) {
  struct Case {
    const char* name;
    int64_t freeSpace;
    Rgb color;
  } cases[] = {
      {"equal to the free space", 2048, kTextRed},
      {"one byte less than the free space", 2049, kTextBlack},
      {"above the free space", 100, kTextRed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ListFixture f;
    WriteFile(f.dir.file("a"), std::string(2048, 'a'));
    f.limits.FreeSpace = c.freeSpace;
    f.list.AddPathsToUpload({f.dir.file("a")});
    EXPECT_EQ(f.view.snapshot().totalText, "2 KB");
    EXPECT_EQ(f.view.snapshot().totalColor, c.color);
  }
}

TEST(UploadList, MissingFilesShowWithoutIconSizeOrType) {
  ListFixture f;
  std::string top = f.makeTree("top", {"gone", "kept"});
  f.list.AddPathsToUpload({top});
  std::filesystem::remove(top + "/gone");
  // FillUploadList rebuilds the rows, finding that gone no longer exists.
  f.list.FillUploadList();
  auto rows = f.view.snapshot().rows;
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].CaptionIcon, kNoIcon);
  EXPECT_EQ(rows[1].SizeText, "");
  EXPECT_EQ(rows[1].TypeText, "");
  // 4 is the size of "kept", which holds its own name.
  EXPECT_EQ(f.state.TotalSize, 4);  // only "kept"
}

TEST(UploadList, TreeHazardsAreLeftOutAndLogged) {
  ListFixture f;
  std::string top = f.makeTree("top", {"sub/file"});
  std::filesystem::create_directory_symlink(top, top + "/sub/loop");  // points back up
  std::filesystem::create_symlink(top + "/sub/file", top + "/filelink");
  ASSERT_EQ(::mkfifo((top + "/pipe").c_str(), 0600), 0);
  // A folder whose path does not fit a record, with a file inside, and a long file name.
  std::string longName(200, 'n');
  // One 200-byte name fits in a record, but two in a row pass the 255-byte limit, so the inner
  // folder is refused while the outer one is listed.
  std::filesystem::create_directories(top + "/" + longName + "/" + longName);
  WriteFile(top + "/sub/" + std::string(250, 'f'), "x");

  AddPathsResult r = f.list.AddPathsToUpload({top});
  std::vector<std::string> paths;
  for (const auto& e : f.state.arrayTItemToUpload) paths.push_back(e.Path);
  // The folder link is skipped and the pipe left out, but the file link is kept.
  EXPECT_EQ(paths, (std::vector<std::string>{top, top + "/" + longName, top + "/sub",
                                             top + "/sub/file", top + "/filelink"}));
  // The two refusals are the inner long folder and the 250-byte file name, reported to the user in
  // one dialog.
  ASSERT_EQ(r.refused.size(), 2u);
  EXPECT_NE(r.refused[0].find(top + "/" + longName + "/" + longName), std::string::npos);
  ASSERT_EQ(f.dialogs.shown().size(), 1u);
  EXPECT_EQ(f.dialogs.shown()[0].caption, "Path too long");
  EXPECT_NE(f.dialogs.shown()[0].text.find(std::string(250, 'f')), std::string::npos);

  auto log = f.logTexts();
  // Captures log by reference, so reassigning log below makes the lambda search the new texts.
  auto logged = [&](const std::string& prefix) {
    for (const auto& t : log)
      if (t.rfind(prefix, 0) == 0) return true;
    return false;
  };
  EXPECT_TRUE(logged("GetSubDirs: folder link not followed: " + top + "/sub/loop"));
  EXPECT_TRUE(logged("GetAllFiles: not a regular file, left out: " + top + "/pipe"));
  EXPECT_TRUE(logged("GetAllFiles: path longer than 255 bytes"));

  // A path of its own that is too long is refused as well; an unreadable folder is logged.
  r = f.list.AddPathsToUpload({top + "/" + longName + "/" + longName});
  EXPECT_EQ(r.added, 0);
  EXPECT_EQ(r.refused.size(), 1u);
  EXPECT_TRUE(f.list.GetAllFiles(f.dir.file("absent"), 0, 0).empty());
  log = f.logTexts();
  EXPECT_TRUE(logged("GetAllFiles: cannot read folder " + f.dir.file("absent")));
}

TEST(UploadList, UploadModeRefusesChanges) {
  ListFixture f;
  WriteFile(f.dir.file("a"), "a");
  f.list.AddPathsToUpload({f.dir.file("a")});
  // Set directly, so every later change must be refused.
  f.state.ListInUploadMode = true;

  EXPECT_FALSE(f.list.WMCopyData("\"" + f.dir.file("a") + "\""));
  ASSERT_EQ(f.dialogs.shown().size(), 1u);
  EXPECT_EQ(f.dialogs.shown()[0].caption, "Cannot add items");
  EXPECT_EQ(f.dialogs.shown()[0].text,
            "You cannot add files or folders when upload process is already running.");
  EXPECT_EQ(f.list.AddPathsToUpload({f.dir.file("a")}).added, 0);
  EXPECT_FALSE(f.list.DeleteItem({0}));
  EXPECT_FALSE(f.list.tbClearAllClick());
  // The array is unchanged and the entry is not marked Deleted.
  EXPECT_EQ(f.state.arrayTItemToUpload.size(), 1u);
  EXPECT_FALSE(f.state.arrayTItemToUpload[0].Deleted);
}

TEST(UploadList, CopyDataAddsTheQuotedPaths) {
  ListFixture f;
  std::string file = f.makeTree("d", {"one.txt"}) + "/one.txt";
  std::string folder = f.makeTree("folder", {"inner"});
  EXPECT_TRUE(
      f.list.WMCopyData("open \"" + file + "\" and \"" + folder + std::string("\"\0junk", 6)));
  EXPECT_EQ(Captions(f), (std::vector<std::string>{"one.txt", "folder", "    inner"}));
  // Text without a complete quoted pair still returns true but adds nothing; the row count stays
  // 3.
  EXPECT_TRUE(f.list.WMCopyData("no quotes at all"));
  EXPECT_TRUE(f.list.WMCopyData("\"" + file));
  EXPECT_EQ(f.view.snapshot().rows.size(), 3u);
}

TEST(UploadList, ClearAllEmptiesAndRestartsNumbering) {
  ListFixture f;
  std::string t = f.makeTree("t", {"s/f"});
  f.list.AddPathsToUpload({t});
  ASSERT_TRUE(f.list.tbClearAllClick());
  EXPECT_TRUE(f.view.snapshot().rows.empty());
  EXPECT_EQ(f.state.TotalSize, 0);
  EXPECT_EQ(f.view.snapshot().totalText, "0 KB");
  EXPECT_EQ(f.view.snapshot().totalColor, kTextBlack);
  f.list.AddPathsToUpload({t});
  // After clearing, t is folder 0 again, so its subfolder s at index 1 has ParentNo 0.
  EXPECT_EQ(f.state.arrayTItemToUpload[1].ParentNo, 0);

  // The setter updates both the state flag and the view's checkbox.
  f.list.setClearAfterUpload(false);
  EXPECT_FALSE(f.state.ClearAfterUpload);
  EXPECT_FALSE(f.view.snapshot().clearAfterChecked);
}

// Quotes are paired from left to right. A trailing unpaired quote is dropped, an empty pair yields
// no path, and parsing stops at the first NUL. The explicit lengths keep the NUL inside the test
// strings.
TEST(QuotedPaths, Parsing) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> paths;
  } cases[] = {
      {"words around two quoted paths", "add \"/a b/c\" then \"/d\" end", {"/a b/c", "/d"}},
      {"adjacent quotes", "\"/a\"\"/b\"", {"/a", "/b"}},
      {"no quote", "/a /b", {}},
      {"single unmatched quote", "x \"/a", {}},
      {"unmatched after a pair", "\"/a\" \"/b", {"/a"}},
      {"empty quotes", "\"\" \"/a\"", {"/a"}},
      {"text ends at NUL", std::string("\"/a\"\0\"/b\"", 9), {"/a"}},
      {"empty text", "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseQuotedPaths(c.text), c.paths) << c.name;
}

}  // namespace
}  // namespace zd::test
