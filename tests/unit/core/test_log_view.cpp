// The log viewer's texts: date texts, rows, Copy all, and the support mail link.
#include <gtest/gtest.h>

#include <cmath>

#include "core/day_time.h"
#include "core/log_view.h"
#include "support/fakes.h"

namespace zd {
namespace {

// A fixed format, so the expectations do not depend on the test machine's locale.
LogDateFormat IsoFormat() {
  // strftime returns how many characters it wrote, and the string takes exactly those. A result
  // that does not fit the buffer gives 0, and so an empty text.
  auto fmt = [](const char* p) {
    return [p](const std::tm& tm) {
      char buf[64];
      return std::string(buf, std::strftime(buf, sizeof buf, p, &tm));
    };
  };
  // The date pattern comes first, the time pattern second.
  return {fmt("%Y-%m-%d"), fmt("%H:%M:%S")};
}

// 2026-03-05 as stored: days since 1899-12-30.
constexpr double kMarch5 = 46086.0;

// A stored day value and the text expected for it; name becomes the instance's name.
struct DateCase {
  const char* name;
  double value;
  const char* text;
};

class LogDate : public ::testing::TestWithParam<DateCase> {};

TEST_P(LogDate, TextOfAStoredDate) {
  EXPECT_EQ(LogDateText(GetParam().value, IsoFormat()), GetParam().text);
}

// A value with no time of day shows the date alone, and any fraction adds the time. For example,
// 86399/86400 of a day is 23:59:59. NaN gives an empty text.
const DateCase kDateCases[] = {
    {"Midnight", kMarch5, "2026-03-05"},
    {"Noon", kMarch5 + 0.5, "2026-03-05 12:00:00"},
    {"OneSecondPastMidnight", kMarch5 + 1.0 / 86400, "2026-03-05 00:00:01"},
    {"LastSecondOfTheDay", kMarch5 + 86399.0 / 86400, "2026-03-05 23:59:59"},
    {"LeapDay", 45351.25, "2024-02-29 06:00:00"},
    {"NotANumber", std::nan(""), ""},
};

// Names each instance after its case's name field rather than its index.
INSTANTIATE_TEST_SUITE_P(Cases, LogDate, ::testing::ValuesIn(kDateCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LogDate, SystemFormatUsesTheCLocaleHere) {
  // Tests run without setlocale: the C locale's %x and %X.
  EXPECT_EQ(LogDateText(kMarch5 + 0.75), "03/05/26 18:00:00");
}

// A missing log gives no rows. Rows come oldest first, and trailing bytes too short for a record
// add nothing.
TEST(LogRows, LoadedOldestFirstAndMissingLogIsEmpty) {
  test::TempDir dir;
  EventLog log(dir.file("errors.log"));
  EXPECT_TRUE(LoadLogRows(log, IsoFormat()).empty());
  std::string data;
  for (const TLogRecord& r : {TLogRecord{kMarch5, "first"}, TLogRecord{kMarch5 + 0.5, "second"}}) {
    auto image = EncodeLogRecord(r);
    data.append(reinterpret_cast<const char*>(image.data()), image.size());
  }
  data += "partial record";  // a torn tail is not a row
  test::WriteFile(dir.file("errors.log"), data);
  const auto rows = LoadLogRows(log, IsoFormat());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].date, "2026-03-05");
  EXPECT_EQ(rows[0].message, "first");
  EXPECT_EQ(rows[1].date, "2026-03-05 12:00:00");
}

// Each row is the date, six blanks, the message and a line feed; no rows give an empty text.
TEST(CopyAll, SixBlanksAndALineFeedPerRow) {
  EXPECT_EQ(CopyAllText({}), "");
  EXPECT_EQ(CopyAllText({{"d1", "m1"}, {"d2 t2", "m2"}}), "d1      m1\nd2 t2      m2\n");
}

// The login and rows go into the link; link is the whole expected mailto text.
struct MailCase {
  const char* name;
  std::string login;
  std::vector<LogRow> rows;
  const char* link;
};

class MailLink : public ::testing::TestWithParam<MailCase> {};

// The subject ends with the login. The body holds each row as date, five blanks, message and CR
// LF. Blanks, reserved characters and non-ASCII bytes are percent-encoded, so &, ?, =, %, # and @
// in a message cannot split the link, and UTF-8 bytes are encoded one by one.
TEST_P(MailLink, EveryReservedCharacterIsEncoded) {
  EXPECT_EQ(SupportMailLink("support@drennix.example", GetParam().login, GetParam().rows),
            GetParam().link);
}

const MailCase kMailCases[] = {
    {"EmptyLogBeforeSignIn",
     "",
     {},
     "mailto:support@drennix.example?subject=Logs%20of%20Drennix%20Rididedo%20from%20&Body="},
    {"AmpersandQuestionPercentHash",
     "a&b@example.com",
     {{"d", "x&Body=y?z 100% #1"}},
     "mailto:support@drennix.example?subject=Logs%20of%20Drennix%20Rididedo%20from%20"
     "a%26b%40example.com&Body=d%20%20%20%20%20x%26Body%3Dy%3Fz%20100%25%20%231%0D%0A"},
    {"NonAsciiAsUtf8",
     "u@example.com",
     {{"d",
       "Gr\xC3\xBC\xC3\x9F"
       "e"},
      {"e", "\xE2\x82\xAC"}},
     "mailto:support@drennix.example?subject=Logs%20of%20Drennix%20Rididedo%20from%20"
     "u%40example.com&Body=d%20%20%20%20%20Gr%C3%BC%C3%9Fe%0D%0Ae%20%20%20%20%20%E2%82%AC%0D%0A"},
};

INSTANTIATE_TEST_SUITE_P(Cases, MailLink, ::testing::ValuesIn(kMailCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Under a 600-character cap the link keeps the newest rows that fit, still oldest first. The body
// then opens with a note in parentheses saying how many older records were left out. Five rows fit
// the default cap, so no note appears there.
TEST(MailLink, KeepsTheNewestRowsThatFitAndSaysHowManyWereLeftOut) {
  std::vector<LogRow> rows;
  for (int i = 0; i < 100; ++i) rows.push_back({"d", "message " + std::to_string(i)});
  const std::string link = SupportMailLink("s@x", "u", rows, 600);
  EXPECT_LE(link.size(), 600u);
  EXPECT_NE(link.find("message%2099%0D%0A"), std::string::npos);  // newest kept, last
  // The last 18 characters are row 99, so the newest row ends the link.
  EXPECT_EQ(link.substr(link.size() - 18), "message%2099%0D%0A");
  EXPECT_EQ(link.find("message%200%0D%0A"), std::string::npos);  // oldest left out
  const auto note = link.find("&Body=%28");
  ASSERT_NE(note, std::string::npos);
  EXPECT_NE(link.find("%20older%20records%20left%20out%29%0D%0A"), std::string::npos);
  // The whole log fits with the default length.
  const std::string whole = SupportMailLink("s@x", "u", {rows.begin(), rows.begin() + 5});
  EXPECT_EQ(whole.find("older"), std::string::npos);
}

}  // namespace
}  // namespace zd
