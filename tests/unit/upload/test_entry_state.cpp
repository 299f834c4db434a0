// The one table of entry states: every front shows a state with these texts, images and colours.
#include <gtest/gtest.h>

#include "upload/entry_state.h"

namespace zd {
namespace {

// The size check against EntryStateTable makes a state added without a matching case fail the
// test.
TEST(EntryStateTable, TextImageAndColourOfEveryState) {
  struct Case {
    const char* name;
    EntryState state;
    const char* text;
    StateImage image;
    Rgb color;
  } cases[] = {
      {"idle, not yet uploaded", EntryState::Idle, "", StateImage::NotDone, kTextBlack},
      {"idle, already uploaded", EntryState::IdleDone, "", StateImage::Done, kTextBlack},
      {"waiting", EntryState::Queued, "Queued", StateImage::Queued, kTextBlack},
      {"being sent", EntryState::Uploading, "Queued", StateImage::Uploading, kTextBlack},
      {"verified", EntryState::CheckingMd5, "Checking MD5...", StateImage::Uploading, kTextBlack},
      {"file done", EntryState::FileDone, "Uploaded successfully", StateImage::Done, {0, 128, 0}},
      {"folder done", EntryState::FolderDone, "Folder created", StateImage::Done, {0, 128, 0}},
      {"file failed", EntryState::FileFailed, "Upload failed", StateImage::NotDone, {255, 0, 0}},
      {"folder failed", EntryState::FolderFailed, "Creation failed", StateImage::NotDone,
       {255, 0, 0}},
      {"too large", EntryState::TooLarge, "File size is too large", StateImage::NotDone,
       {255, 0, 0}},
  };
  ASSERT_EQ(std::size(cases), EntryStateTable().size());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // LookOf must return the table entry for exactly the state asked for, which the state field
    // shows.
    const EntryStateLook& look = LookOf(c.state);
    EXPECT_EQ(look.state, c.state);
    EXPECT_STREQ(look.text, c.text);
    EXPECT_EQ(look.image, c.image);
    EXPECT_TRUE(look.color == c.color);
  }
}

// Red marks a total that does not fit the free space; otherwise black.
TEST(EntryStateTable, TotalSizeIsRedOnlyWhenItDoesNotFit) {
  EXPECT_TRUE(TotalSizeColor(true) == kTextRed);
  EXPECT_TRUE(TotalSizeColor(false) == kTextBlack);
}

}  // namespace
}  // namespace zd
