#include "service/md5.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/fakes.h"

namespace zd {
namespace {

TEST(Md5, Rfc1321Vectors) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "D174AB98D277D9F5A5611C2C9F419D9F"},
      {[] {
         std::string s;
         for (int i = 0; i < 8; ++i) s += "1234567890";
         return s;
       }(),
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
  };
  test::TempDir dir;
  for (const auto& [input, hex] : vectors) {
    EXPECT_EQ(Md5ToHex(Md5OfText(input)), hex) << input;
    EXPECT_EQ(Md5ToHex(Md5OfBuffer(input.data(), input.size())), hex);
    test::WriteFile(dir.file("v"), input);
    EXPECT_EQ(Md5ToHex(Md5OfFile(dir.file("v"))), hex);
    std::istringstream s(input);
    EXPECT_EQ(Md5ToHex(Md5OfStream(s)), hex);
  }
}

TEST(Md5, PasswordForm) {
  // Known answers computed independently: MD5(salt + UTF-8 bytes).
  EXPECT_EQ(passwordToMD5(""), "md5:B6EEF05DBA196E97DDAF9E5C46E4467F");
  EXPECT_EQ(passwordToMD5("demo"), "md5:2A0AFAEAC66978FFCE90EA95F61C76B1");
  const std::string once = passwordToMD5("p\xC3\xA4ssw\xC3\xB6rd");
  EXPECT_EQ(once, "md5:4D131C1B2F3A853DF501721A761CA289");
  const std::string salt(kPasswordSalt);
  EXPECT_EQ(once.size(), 36u);
  EXPECT_EQ(once.find_first_of("abcdef", 4), std::string::npos);
  EXPECT_EQ(passwordToMD5(once), once);
  EXPECT_EQ(passwordToMD5("md5:anything at all"), "md5:anything at all");
  EXPECT_EQ(passwordToMD5("md5:"), "md5:");
  EXPECT_NE(passwordToMD5("MD5:x"), "MD5:x");
  EXPECT_EQ(passwordToMD5("MD5:x"), "md5:" + Md5ToHex(Md5OfText(salt + "MD5:x")));
  EXPECT_EQ(passwordToMD5("md5"), "md5:" + Md5ToHex(Md5OfText(salt + "md5")));
}

TEST(Md5, StreamKeepsItsPositionAndFileHashesWholeChunks) {
  std::string data(4096, 'x');
  data += "tail";
  std::stringstream s(data);
  s.seekg(1000);
  EXPECT_EQ(Md5OfStream(s), Md5OfText(data));
  EXPECT_EQ(s.tellg(), 1000);

  test::TempDir dir;
  test::WriteFile(dir.file("empty"), "");
  EXPECT_EQ(Md5ToHex(Md5OfFile(dir.file("empty"))), "D41D8CD98F00B204E9800998ECF8427E");
  test::WriteFile(dir.file("4k"), std::string(4096, '\0'));
  EXPECT_EQ(Md5OfFile(dir.file("4k")), Md5OfText(std::string(4096, '\0')));
  std::string big(3 << 20, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7919 >> 3);
  test::WriteFile(dir.file("big"), big);
  EXPECT_EQ(Md5OfFile(dir.file("big")), Md5OfText(big));
}

TEST(Md5, OpenFailureNamesTheFile) {
  test::TempDir dir;
  try {
    Md5OfFile(dir.file("missing"));
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot open file \"" + dir.file("missing") + "\". No such file or directory");
  }
  EXPECT_THROW(Md5OfFile(dir.path()), std::runtime_error);
}

}  // namespace
}  // namespace zd
