// The options form: filling, validation messages, and taking it over with the proxy rule.
#include <gtest/gtest.h>

#include "core/options_form.h"
#include "support/fakes.h"

namespace zd {
namespace {

using F = OptionsField;

OptionsForm ValidForm() {
  OptionsForm f;
  f.MaxThreads = "5";
  f.SegmentSize = "100";
  f.UploadSpeedLimit = "64";
  f.RetryDelay = "10";
  f.RetriesNumber = "10";
  f.ProxyPort = "0";
  return f;
}

struct ValidationCase {
  const char* name;
  std::function<void(OptionsForm&)> edit;
  std::optional<F> field;  // nullopt: accepted
  const char* message;
};

class OptionsValidation : public ::testing::TestWithParam<ValidationCase> {};

TEST_P(OptionsValidation, FirstFaultyFieldAndItsMessage) {
  OptionsForm form = ValidForm();
  GetParam().edit(form);
  const auto err = ValidateOptions(form);
  if (!GetParam().field) {
    EXPECT_FALSE(err.has_value()) << err->message;
    return;
  }
  ASSERT_TRUE(err.has_value());
  EXPECT_EQ(err->field, *GetParam().field);
  EXPECT_EQ(err->message, GetParam().message);
}

const ValidationCase kValidationCases[] = {
    {"Defaults", [](OptionsForm&) {}, std::nullopt, ""},
    {"LettersInRetriesNumber", [](OptionsForm& f) { f.RetriesNumber = "ten"; }, F::RetriesNumber,
     "Please enter an integer."},
    {"LettersInRetriesIgnoredWithAlwaysRetry",
     [](OptionsForm& f) {
       f.RetriesNumber = "ten";
       f.AlwaysRetry = true;
     },
     std::nullopt, ""},
    {"EmptyMaxThreads", [](OptionsForm& f) { f.MaxThreads = ""; }, F::MaxThreads,
     "Please enter an integer."},
    {"MaxThreadsZero", [](OptionsForm& f) { f.MaxThreads = "0"; }, F::MaxThreads,
     "Please enter an integer between 1 and 10."},
    {"MaxThreadsEleven", [](OptionsForm& f) { f.MaxThreads = "11"; }, F::MaxThreads,
     "Please enter an integer between 1 and 10."},
    {"SegmentSizeFive", [](OptionsForm& f) { f.SegmentSize = "5"; }, F::SegmentSize,
     "Please enter an integer between 10 and 10240."},
    {"SegmentSize512", [](OptionsForm& f) { f.SegmentSize = "512"; }, std::nullopt, ""},
    {"SegmentSize10240", [](OptionsForm& f) { f.SegmentSize = "10240"; }, std::nullopt, ""},
    {"SegmentSize10241", [](OptionsForm& f) { f.SegmentSize = "10241"; }, F::SegmentSize,
     "Please enter an integer between 10 and 10240."},
    {"SegmentSizeBeyond32Bits", [](OptionsForm& f) { f.SegmentSize = "99999999999"; },
     F::SegmentSize, "Please enter an integer."},
    {"RetryDelayZero", [](OptionsForm& f) { f.RetryDelay = "0"; }, F::RetryDelay,
     "Please enter an integer between 1 and 600."},
    {"RetryDelayOne", [](OptionsForm& f) { f.RetryDelay = "1"; }, std::nullopt, ""},
    {"RetriesHundred", [](OptionsForm& f) { f.RetriesNumber = "100"; }, F::RetriesNumber,
     "Please enter an integer between 0 and 99."},
    {"SpeedLimit5000Unticked", [](OptionsForm& f) { f.UploadSpeedLimit = "5000"; }, std::nullopt,
     ""},
    {"SpeedLimit5000Ticked",
     [](OptionsForm& f) {
       f.UploadSpeedLimit = "5000";
       f.LimitUploadSpeed = true;
     },
     F::UploadSpeedLimit, "Please enter an integer between 1 and 1250."},
    {"SpeedLimit1250Ticked",
     [](OptionsForm& f) {
       f.UploadSpeedLimit = "1250";
       f.LimitUploadSpeed = true;
     },
     std::nullopt, ""},
    {"ProxyPort80aWithProxy",
     [](OptionsForm& f) {
       f.ProxyPort = "80a";
       f.UseProxy = true;
     },
     F::ProxyPort, "Please enter an integer."},
    {"ProxyPort80aWithoutProxy", [](OptionsForm& f) { f.ProxyPort = "80a"; }, std::nullopt, ""},
    {"BlanksAroundANumber", [](OptionsForm& f) { f.MaxThreads = " 3 "; }, std::nullopt, ""},
    {"HexIsNotADecimalInteger", [](OptionsForm& f) { f.MaxThreads = "0x3"; }, F::MaxThreads,
     "Please enter an integer."},
    // Every text is converted before any range is checked.
    {"NonIntegerBeatsEarlierRange",
     [](OptionsForm& f) {
       f.MaxThreads = "50";
       f.RetryDelay = "soon";
     },
     F::RetryDelay, "Please enter an integer."},
    // Ranges in the order of the messages: retry delay before the retry count.
    {"RetryDelayRangeBeforeRetriesRange",
     [](OptionsForm& f) {
       f.RetriesNumber = "100";
       f.RetryDelay = "0";
     },
     F::RetryDelay, "Please enter an integer between 1 and 600."},
};

INSTANTIATE_TEST_SUITE_P(Cases, OptionsValidation, ::testing::ValuesIn(kValidationCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OptionsForm, FillingClampsToTheSteppersAndShowsKilobytes) {
  test::TempDir dir;
  EventLog log(dir.file("errors.log"));
  TUserOptions o = DefaultUserOptions();
  OptionsForm f = FillOptionsForm(o, log, [] { return std::nullopt; });
  EXPECT_EQ(f.SegmentSize, "100");
  EXPECT_EQ(f.MaxThreads, "5");
  EXPECT_EQ(f.UploadSpeedLimit, "64");
  o.MaxThreads = 40;
  o.SegmentSize = 1024;  // 1 KB, below the stepper
  o.UploadSpeedLimit = 1250;
  o.RetryDelay = 0;
  o.RetriesNumber = -3;
  f = FillOptionsForm(o, log, [] { return std::nullopt; });
  EXPECT_EQ(f.MaxThreads, "10");
  EXPECT_EQ(f.SegmentSize, "10");
  EXPECT_EQ(f.UploadSpeedLimit, "1250");  // no thousands separator
  EXPECT_EQ(f.RetryDelay, "1");
  EXPECT_EQ(f.RetriesNumber, "0");
}

TEST(OptionsForm, SystemProxyFillsTheFormOnlyAndIsTakenOverWithOk) {
  test::TempDir dir;
  EventLog log(dir.file("errors.log"));
  TUserOptions o = DefaultUserOptions();
  o.UseProxy = true;
  o.UseIESettings = true;
  o.ProxyServer = "old.proxy";
  o.ProxyPort = 8080;
  const TUserOptions before = o;
  OptionsForm f =
      FillOptionsForm(o, log, [] { return std::string("http=sys.proxy:3128;ftp=x:21"); });
  EXPECT_EQ(f.ProxyServer, "sys.proxy");
  EXPECT_EQ(f.ProxyPort, "3128");
  EXPECT_EQ(o.ProxyServer, before.ProxyServer);  // Cancel would leave the record untouched
  int recreated = 0;
  ApplyOptions(f, o, [&] { ++recreated; });
  EXPECT_EQ(recreated, 1);
  EXPECT_EQ(o.ProxyServer, "sys.proxy");
  EXPECT_EQ(o.ProxyPort, 3128);
}

TEST(OptionsForm, StepperStepsWithinItsRange) {
  EXPECT_EQ(StepValue(F::SegmentSize, "100", 1, 100), 110);
  EXPECT_EQ(StepValue(F::SegmentSize, "10235", 1, 100), 10240);
  EXPECT_EQ(StepValue(F::RetryDelay, "3", -1, 10), 1);
  EXPECT_EQ(StepValue(F::MaxThreads, "abc", 1, 4), 5);  // a broken text steps from the last value
}

TEST(ApplyOptions, UploadFieldsAndWhatIsNotTakenOver) {
  TUserOptions o = DefaultUserOptions();
  OptionsForm f = ValidForm();
  f.SegmentSize = "512";
  f.UploadSpeedLimit = "5000";  // not limited: the stored limit stays
  f.AlwaysRetry = true;
  f.RetriesNumber = "3";  // always retry: the stored count stays
  f.MaxThreads = "7";
  int recreated = 0;
  EXPECT_TRUE(ApplyOptions(f, o, [&] { ++recreated; }));
  EXPECT_EQ(o.SegmentSize, 524288);
  EXPECT_EQ(o.MaxThreads, 7);
  EXPECT_EQ(o.UploadSpeedLimit, 64);
  EXPECT_EQ(o.RetriesNumber, 10);
  EXPECT_TRUE(o.AlwaysRetry);
  EXPECT_EQ(recreated, 0);
}

struct ProxyCase {
  const char* name;
  std::function<void(OptionsForm&)> edit;
  bool changed;
};

class ProxyChangedRule : public ::testing::TestWithParam<ProxyCase> {};

TUserOptions StoredWithProxy() {
  TUserOptions o = DefaultUserOptions();
  o.UseProxy = true;
  o.ProxyServer = "Proxy.Local";
  o.ProxyPort = 3128;
  o.Authenticate = false;
  o.ProxyUser = "alice";
  o.ProxyPassword = "s3cret";
  return o;
}

TEST_P(ProxyChangedRule, RecreatesTheServiceProxyExactlyWhenChanged) {
  TUserOptions o = StoredWithProxy();
  test::TempDir dir;
  EventLog log(dir.file("errors.log"));
  OptionsForm f = FillOptionsForm(o, log, [] { return std::nullopt; });
  GetParam().edit(f);
  ASSERT_FALSE(ValidateOptions(f).has_value());
  int recreated = 0;
  ApplyOptions(f, o, [&] { ++recreated; });
  EXPECT_EQ(recreated, GetParam().changed ? 1 : 0);
}

const ProxyCase kProxyCases[] = {
    {"NoChange", [](OptionsForm&) {}, false},
    {"ServerLetterCase", [](OptionsForm& f) { f.ProxyServer = "proxy.local"; }, true},
    {"Port", [](OptionsForm& f) { f.ProxyPort = "8080"; }, true},
    {"PortSameNumberOtherText", [](OptionsForm& f) { f.ProxyPort = " 3128"; }, false},
    {"UntickUseProxy", [](OptionsForm& f) { f.UseProxy = false; }, true},
    {"TickAuthenticate", [](OptionsForm& f) { f.Authenticate = true; }, true},
    {"UserWithoutAuthenticate", [](OptionsForm& f) { f.ProxyUser = "bob"; }, false},
    {"TickSystemProxy", [](OptionsForm& f) { f.UseIESettings = true; }, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, ProxyChangedRule, ::testing::ValuesIn(kProxyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ApplyOptions, UntickingUseProxyKeepsTheProxyFields) {
  TUserOptions o = StoredWithProxy();
  OptionsForm f = ValidForm();
  f.UseProxy = false;
  f.ProxyServer = "";
  f.ProxyPort = "";
  ApplyOptions(f, o, nullptr);
  EXPECT_FALSE(o.UseProxy);
  EXPECT_EQ(o.ProxyServer, "Proxy.Local");
  EXPECT_EQ(o.ProxyPort, 3128);
  EXPECT_EQ(o.ProxyUser, "alice");
}

TEST(ApplyOptions, AuthenticationTakesUserAndPasswordCutTo255Bytes) {
  TUserOptions o = StoredWithProxy();
  OptionsForm f = ValidForm();
  f.UseProxy = true;
  f.ProxyServer = "Proxy.Local";
  f.ProxyPort = "3128";
  f.Authenticate = true;
  f.ProxyUser = std::string(300, 'u');
  f.ProxyPassword = "pw";
  ApplyOptions(f, o, nullptr);
  EXPECT_TRUE(o.Authenticate);
  EXPECT_EQ(o.ProxyUser, std::string(255, 'u'));
  EXPECT_EQ(o.ProxyPassword, "pw");
}

}  // namespace
}  // namespace zd
