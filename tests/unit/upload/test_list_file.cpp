// The saved list "uploadList.str": record bytes, what is written, and reading damaged files.
#include <gtest/gtest.h>

#include <filesystem>

#include "browser/size_text.h"
#include "core/file_util.h"
#include "test_list_fixture.h"
#include "upload/upload_list_file.h"

namespace zd::test {
namespace {

// Record bytes set by hand: `fields` lists (offset, bytes) pairs over a zeroed record.
std::string Record(std::initializer_list<std::pair<size_t, std::string>> fields) {
  // Every byte that no field names stays 0. A Record with only ParentNo set therefore still has
  // Level 0, no flags and an empty path, and replace keeps the length at kItemToUploadSize.
  std::string r(kItemToUploadSize, '\0');
  for (const auto& [offset, bytes] : fields) r.replace(offset, bytes.size(), bytes);
  return r;
}

// Each value becomes one raw byte, 0xFF included, so integers are spelled out low byte first.
std::string B(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s.push_back(static_cast<char>(b));
  return s;
}

TItemToUpload Item(const std::string& path, int32_t parentNo, int32_t level, bool isFile) {
  TItemToUpload e;
  e.Path = path;
  e.ParentNo = parentNo;
  e.Level = level;
  e.IsFile = isFile;
  return e;
}

// The golden bytes pin the 296-byte layout. A length byte and the path start at 0, ParentNo and
// Level are little-endian int32 at 256 and 260, and the Uploaded, IsFile and Deleted bytes sit at
// 264 to 266. Size, CreatedFolderId and TargetFolderId are little-endian int64 at 272, 280 and
// 288, so 0x0102030405 reads 05 04 03 02 01 and -2 reads FE then seven FF.
const std::string kGoldenRecord = Record({
    {0, "\x08/t/a.txt"},
    {256, B({2, 0, 0, 0})},
    {260, B({1, 0, 0, 0})},
    {264, B({1, 1, 0})},
    {272, B({5, 4, 3, 2, 1, 0, 0, 0})},
    {280, B({0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
    {288, B({77, 0, 0, 0, 0, 0, 0, 0})},
});

TEST(UploadListFile, RecordBytes) {
  TItemToUpload e = Item("/t/a.txt", 2, 1, true);
  e.Uploaded = true;
  e.Size = 0x0102030405;
  e.CreatedFolderId = -2;
  e.TargetFolderId = 77;
  auto bytes = EncodeItemToUpload(e);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), kGoldenRecord);
  // Decoding the golden bytes must give back an item equal to the encoded one, so the layout is
  // checked in both directions.
  EXPECT_EQ(DecodeItemToUpload(reinterpret_cast<const unsigned char*>(kGoldenRecord.data())), e);
}

// Elements 0 and 2 are removed, so three of five records are written, 3 × 296 = 888 bytes. Each
// takes element 0's TargetFolderId 4242, even "/r1" whose own was 7, and none carries the removed
// mark.
TEST(UploadListFile, WritesEntriesNotRemovedWithTheTargetOfElementZero) {
  ListFixture f;
  auto& list = f.state.arrayTItemToUpload;
  list = {Item("/r0", -1, -1, false), Item("/r0/a", 0, 0, true), Item("/r0/b", 0, 0, true),
          Item("/r1", -1, -1, true), Item("/r2", -1, -1, true)};
  list[0].TargetFolderId = 4242;
  list[0].Deleted = true;  // element 0 still carries the target
  list[2].Deleted = true;
  list[3].TargetFolderId = 7;
  list[4].Uploaded = true;
  UpdateUploadListFile(f.ctx);

  std::string bytes = ReadFile(f.paths.UploadListFile);
  ASSERT_EQ(bytes.size(), 888u);
  std::vector<std::string> paths;
  for (size_t i = 0; i < 3; ++i) {
    auto r = DecodeItemToUpload(reinterpret_cast<const unsigned char*>(bytes.data()) + i * 296);
    paths.push_back(r.Path);
    EXPECT_FALSE(r.Deleted);
    EXPECT_EQ(r.TargetFolderId, 4242);
  }
  EXPECT_EQ(paths, (std::vector<std::string>{"/r0/a", "/r1", "/r2"}));
  // Byte 264 of the third written record is the Uploaded flag of "/r2".
  EXPECT_EQ(bytes[2 * 296 + 264], 1);  // progress is kept

  // Clearing the list deletes the saved file rather than leaving it empty.
  ClearUploadList(f.ctx);
  EXPECT_FALSE(FileExists(f.paths.UploadListFile));
}

TEST(UploadListFile, RestoringSetsResumeAndCountsFolders) {
  ListFixture f;
  std::string t = f.makeTree("t", {"s/f", "g"});
  auto& list = f.state.arrayTItemToUpload;
  TItemToUploadArray saved = {Item(t, -1, -1, false), Item(t + "/s", 0, 0, false),
                              Item(t + "/s/f", 1, 1, true), Item(t + "/g", 0, 0, true),
                              Item(f.dir.file("other"), -1, -1, false)};
  saved[3].Size = 1;  // stale: the file has grown since
  // The file now holds 3 bytes, so restoring re-reads sizes from disk. Because makeTree wrote
  // "s/f" as 3 bytes, the total becomes 3 + 3.
  WriteFile(t + "/g", "ggg");
  std::filesystem::create_directories(f.paths.UserFolder);
  WriteFile(f.paths.UploadListFile, EncodeUploadList(saved));

  EXPECT_EQ(GetUploadList(f.ctx, f.list), 5);
  EXPECT_TRUE(f.state.UploadUnfinished);
  EXPECT_EQ(f.view.snapshot().uploadCaption, "Resume");
  // The three folders counted are t, t/s and the "other" entry.
  EXPECT_EQ(f.state.FolderCount, 3);
  EXPECT_EQ(list[3].Size, 3);
  EXPECT_EQ(f.state.TotalSize, 3 + 3);

  std::string n = f.makeTree("n", {"x"});
  // New folders are numbered after the three restored ones (0, 1, 2). So n is folder 3, and its
  // file x, at index 6, points to it.
  f.list.AddPathsToUpload({n});
  EXPECT_EQ(list[6].ParentNo, 3);  // the next folder is number 3
}

// The cases show the rules for restored entries. A trailing partial record is dropped. A parent
// must be -1 or a folder read earlier in the file, and an entry failing that becomes top level
// (-1, -1). A top-level entry's level is forced to -1, and a file under top-level folder 0 gets
// level 0, even from a stored -10.
TEST(UploadListFile, DamagedFilesAreReadSafely) {
  const std::string folder = Record(
      {{0, "\x02/d"}, {256, B({0xFF, 0xFF, 0xFF, 0xFF})}, {260, B({0xFF, 0xFF, 0xFF, 0xFF})}});
  const std::string file = Record({{0, "\x04/d/f"}, {265, B({1})}});  // ParentNo 0, Level 0
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::pair<int32_t, int32_t>> parentAndLevel;  // per restored entry
  } cases[] = {
      {"empty file", "", {}},
      {"shorter than one record", folder.substr(0, 295), {}},
      {"trailing partial record", folder + file + file.substr(0, 8), {{-1, -1}, {0, 0}}},
      {"parent named before its folder", file + folder, {{-1, -1}, {-1, -1}}},
      {"parent number beyond the folders",
       folder + Record({{256, B({9, 0, 0, 0})}}),
       {{-1, -1}, {-1, -1}}},
      {"parent number below -1", Record({{256, B({0xFE, 0xFF, 0xFF, 0xFF})}}), {{-1, -1}}},
      {"negative level under a folder",
       folder + Record({{0, "\x04/d/f"}, {260, B({0xF6, 0xFF, 0xFF, 0xFF})}}),
       {{-1, -1}, {0, 0}}},
      {"top-level entry with a level",
       Record({{256, B({0xFF, 0xFF, 0xFF, 0xFF})}, {260, B({3})}}),
       {{-1, -1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ListFixture f;
    std::filesystem::create_directories(f.paths.UserFolder);
    WriteFile(f.paths.UploadListFile, c.bytes);
    EXPECT_EQ(GetUploadList(f.ctx, f.list), static_cast<int>(c.parentAndLevel.size()));
    // A file that yields any entry at all still sets the unfinished state.
    EXPECT_EQ(f.state.UploadUnfinished, !c.parentAndLevel.empty());
    ASSERT_EQ(f.state.arrayTItemToUpload.size(), c.parentAndLevel.size());
    for (size_t i = 0; i < c.parentAndLevel.size(); ++i) {
      EXPECT_EQ(f.state.arrayTItemToUpload[i].ParentNo, c.parentAndLevel[i].first) << i;
      EXPECT_EQ(f.state.arrayTItemToUpload[i].Level, c.parentAndLevel[i].second) << i;
    }
  }

  // Flags as stored bytes other than 0/1, a removed mark and a NUL inside the path.
  std::string odd = Record({{0, std::string("\x05/etc\0x", 7)},
                            {256, B({0xFF, 0xFF, 0xFF, 0xFF})},
                            {260, B({0xFF, 0xFF, 0xFF, 0xFF})},
                            {264, B({7, 2, 1})}});
  std::vector<std::string> notes;
  // The odd record gives one item. The nonzero flag bytes 7 and 2 read as true, and the stored
  // removed byte is not restored as Deleted. The path holding a NUL comes back empty, and exactly
  // one note is added.
  auto items = DecodeUploadList(odd, &notes);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_TRUE(items[0].Uploaded);
  EXPECT_TRUE(items[0].IsFile);
  EXPECT_FALSE(items[0].Deleted);
  EXPECT_EQ(items[0].Path, "");
  EXPECT_EQ(notes.size(), 1u);
}

TEST(UploadListFile, ListLargerThanItsLimitIsLeftUnread) {
  ListFixture f;
  std::filesystem::create_directories(f.paths.UserFolder);
  WriteFile(f.paths.UploadListFile, "");
  // A sparse file of one record more than the limit: no disk space, and no memory either.
  std::filesystem::resize_file(f.paths.UploadListFile,
                               (kMaxUploadListEntries + 1) * kItemToUploadSize);

  // The size is checked before reading. 1,000,001 records of 296 bytes make 296000296 bytes, over
  // the 296000000-byte limit, so nothing is read, the file stays and one log record names both
  // sizes.
  EXPECT_EQ(GetUploadList(f.ctx, f.list), 0);
  EXPECT_TRUE(f.state.arrayTItemToUpload.empty());
  EXPECT_FALSE(f.state.UploadUnfinished);
  EXPECT_EQ(std::filesystem::file_size(f.paths.UploadListFile),
            (kMaxUploadListEntries + 1) * kItemToUploadSize)
      << "the file is left as it is";
  const auto records = f.log.ReadAll();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_NE(records[0].LogText.find("GetUploadList: "), std::string::npos);
  EXPECT_NE(records[0].LogText.find("296000296 bytes, more than the 296000000"),
            std::string::npos)
      << records[0].LogText;
}

}  // namespace
}  // namespace zd::test
