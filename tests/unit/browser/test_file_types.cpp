/*
 * Table-driven tests of extension extraction and of the icon and type-text lookups that
 * CreateExtensionList prepares. ExtractFileExt takes the text from the last dot, but returns
 * nothing when a path separator or a drive colon follows that dot. The lookups ignore letter case
 * and fall back to kImageFile and "File".
 */
#include "browser/file_types.h"

#include <gtest/gtest.h>

namespace zd {
namespace {

struct TypeCase {
  const char* label;
  const char* name;
  const char* ext;
  int image;
  const char* type;
};

TEST(FileTypes, ExtensionIconAndTypeByName) {
  const TypeCase cases[] = {
      {"upper-case jpg", "photo.JPG", ".JPG", 17, "JPEG Image"},
      {"last dot wins", "archive.tar.gz", ".gz", kImageFile, "File"},
      {"unknown extension", "movie.mkv", ".mkv", kImageFile, "File"},
      {"image without type text", "song.ogg", ".ogg", 25, "File"},
      {"no dot", "README", "", kImageFile, "File"},
      {"dot in a folder of a windows path", "C:\\my.folder\\notes", "", kImageFile, "File"},
      {"dot in a folder of a local path", "/home/u/my.folder/notes", "", kImageFile, "File"},
      {"dot before a drive colon", "a.b:notes", "", kImageFile, "File"},
      {"trailing dot", "name.", ".", kImageFile, "File"},
      {"first image key", "clip.avi", ".avi", kImageFirstExtension, "Video Clip"},
      {"last image key", "x.ZiP", ".ZiP", kImageLastExtension, "ZIP File"},
      {"html", "index.html", ".html", 15, "HTML File"},
      {"mp3", "a.mp3", ".mp3", 21, "MPEG Audio Stream"},
      {"dot file", ".profile", ".profile", kImageFile, "File"},
  };
  // The lookup tables are filled here, before any FindImageByExt or FindTypeByExt call.
  CreateExtensionList();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string ext = ExtractFileExt(c.name);
    EXPECT_EQ(ext, c.ext);
    EXPECT_EQ(FindImageByExt(ext), c.image);
    EXPECT_EQ(FindTypeByExt(ext), c.type);
  }
}

// A key without its leading dot, or with a trailing space, is not found; only ASCII letters are
// folded. The table's own keys "folder" and "root" have no dot and still resolve.
TEST(FileTypes, LookupsNeedTheDotAndFoldOnlyAsciiLetters) {
  EXPECT_EQ(FindImageByExt("jpg"), kImageFile);
  EXPECT_EQ(FindTypeByExt("jpg"), "File");
  EXPECT_EQ(FindImageByExt(".TIFF"), 39);
  EXPECT_EQ(FindImageByExt(".jpg "), kImageFile);
  // The image table's own keys keep their positions.
  EXPECT_EQ(FindImageByExt("folder"), kImageFolder);
  EXPECT_EQ(FindImageByExt("root"), kImageRoot);
}

}  // namespace
}  // namespace zd
