#pragma once
// The options as the Options dialog (and `zoroduzo-cli options`) shows and edits them: the
// texts of the numeric fields and the states of the check boxes. Filling the form from the
// stored record, validating it and taking it over into the record are plain functions, so the
// dialog only moves texts between widgets and this form.
#include <functional>
#include <optional>
#include <string>

#include "core/event_log.h"
#include "core/options.h"

namespace zd {

// The numeric fields, in the order the form is converted and checked.
enum class OptionsField {
  MaxThreads,
  SegmentSize,
  UploadSpeedLimit,
  RetriesNumber,
  RetryDelay,
  ProxyPort
};

// Range and step of a numeric field's stepper. The check of OK accepts exactly this range.
struct FieldRange {
  int min;
  int max;
  int step;
  int maxLength;  // characters the edit holds (0: no limit)
};
FieldRange RangeOf(OptionsField f);  // ProxyPort has no range (min > max)

struct OptionsForm {
  std::string MaxThreads;   // text of the edit
  std::string SegmentSize;  // in KB
  bool LimitUploadSpeed = false;
  std::string UploadSpeedLimit;  // KB/s
  std::string RetryDelay;        // seconds
  std::string RetriesNumber;
  bool AlwaysRetry = false;  // carried, never shown by the dialog
  bool UseProxy = false;
  bool UseIESettings = false;
  std::string ProxyServer;
  std::string ProxyPort;
  bool Authenticate = false;
  std::string ProxyUser;
  std::string ProxyPassword;

  std::string& text(OptionsField f);
  const std::string& text(OptionsField f) const;
};

// The form of a freshly opened dialog: every stepper value clamped to its range (an edit shows
// what its stepper holds), the segment size in whole KB. With UseIESettings set, the server
// and port show the system proxy setting (read through `proxySource`; failures logged as
// "SetIEProxy: ..."); the record itself is not changed.
OptionsForm FillOptionsForm(const TUserOptions& o, EventLog& log,
                            const ProxyListSource& proxySource = ProxyListFromEnvironment);

// Server and port of the system proxy setting, as ticking "Use system proxy settings" shows
// them in the form.
void FillSystemProxy(OptionsForm& form, EventLog& log,
                     const ProxyListSource& proxySource = ProxyListFromEnvironment);

// A stepper's next value: `text` as an integer (else `fallback`) moved by `steps` steps and
// kept within the range.
int StepValue(OptionsField f, const std::string& text, int steps, int fallback);

// Decimal integer with optional surrounding blanks and sign, within 32 bits.
std::optional<int> ParseFormInteger(const std::string& text);

inline constexpr const char* kIncorrectIntegerCaption = "Incorrect integer";

struct OptionsFormError {
  OptionsField field;
  std::string message;  // shown with the caption "Incorrect integer" and an information icon
};

// The first faulty field: a text that is not an integer ("Please enter an integer."), checked
// in the order MaxThreads, SegmentSize, UploadSpeedLimit (when limited), RetriesNumber (unless
// AlwaysRetry), RetryDelay, ProxyPort (when UseProxy); then the first value outside its range,
// in the order MaxThreads, SegmentSize, UploadSpeedLimit, RetryDelay, RetriesNumber.
std::optional<OptionsFormError> ValidateOptions(const OptionsForm& form);

// Whether taking the form over changes the proxy settings (compared with the stored record).
// The form must be valid.
bool ProxySettingsChanged(const OptionsForm& form, const TUserOptions& o);

// Takes a valid form over into `o`: the upload fields always (a speed limit only while limited,
// the retry count only without AlwaysRetry), the proxy fields only when they changed, and then
// calls `recreateServiceProxy` so that the next service call uses them. Returns true (the
// upload fields are always taken over).
bool ApplyOptions(const OptionsForm& form, TUserOptions& o,
                  const std::function<void()>& recreateServiceProxy);

}  // namespace zd
