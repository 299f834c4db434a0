/*
 * Moves options between the stored TUserOptions and the text-based OptionsForm. FillOptionsForm
 * turns numbers into clamped texts and shows the segment size in KB. ValidateOptions checks the
 * texts in two passes, first that they are integers and then that they are in range. ApplyOptions
 * writes a valid form back, and only touches the proxy fields when ProxySettingsChanged reports a
 * difference. RangeOf supplies the limits shared by clamping, stepping and validation.
 */
#include "core/options_form.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "core/bytes.h"

namespace zd {

// The fields are {min, max, step, maxLength}. ProxyPort, and any value not listed, gets min 1
// above max 0.
FieldRange RangeOf(OptionsField f) {
  switch (f) {
    case OptionsField::MaxThreads:
      return {1, 10, 1, 2};
    case OptionsField::SegmentSize:
      return {10, 10240, 10, 6};
    case OptionsField::UploadSpeedLimit:
      return {1, 1250, 5, 0};
    case OptionsField::RetriesNumber:
      return {0, 99, 1, 0};
    case OptionsField::RetryDelay:
      return {1, 600, 5, 0};
    case OptionsField::ProxyPort:
      break;
  }
  return {1, 0, 1, 0};
}

// ProxyPort, and any enum value not matched above, maps to the ProxyPort text.
std::string& OptionsForm::text(OptionsField f) {
  switch (f) {
    case OptionsField::MaxThreads:
      return MaxThreads;
    case OptionsField::SegmentSize:
      return SegmentSize;
    case OptionsField::UploadSpeedLimit:
      return UploadSpeedLimit;
    case OptionsField::RetriesNumber:
      return RetriesNumber;
    case OptionsField::RetryDelay:
      return RetryDelay;
    case OptionsField::ProxyPort:
      break;
  }
  return ProxyPort;
}

const std::string& OptionsForm::text(OptionsField f) const {
  // Forwards to the non-const mapping so the two overloads always agree.
  return const_cast<OptionsForm*>(this)->text(f);
}

static int Clamp(OptionsField f, long long v) {
  const FieldRange r = RangeOf(f);
  return static_cast<int>(std::clamp<long long>(v, r.min, r.max));
}

// Example: "  -42 " gives -42. "", "-", "4 2" and "0x10" give nullopt; unlike the proxy parser,
// hex is not accepted.
std::optional<int> ParseFormInteger(const std::string& text) {
  size_t i = 0, end = text.size();
  while (i < end && text[i] == ' ') ++i;
  while (end > i && text[end - 1] == ' ') --end;
  bool neg = false;
  if (i < end && (text[i] == '+' || text[i] == '-')) neg = text[i++] == '-';
  if (i == end) return std::nullopt;
  long long v = 0;
  for (; i < end; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    v = v * 10 + (text[i] - '0');
    // Stopping just past INT_MAX+1 keeps the long long from overflowing and still lets
    // "-2147483648" through.
    if (v > static_cast<long long>(INT_MAX) + 1) return std::nullopt;
  }
  if (neg) v = -v;
  if (v > INT_MAX || v < INT_MIN) return std::nullopt;
  return static_cast<int>(v);
}

void FillSystemProxy(OptionsForm& form, EventLog& log, const ProxyListSource& proxySource) {
  // A port that failed to parse is left at 0 and shown as "0".
  TUserOptions scratch;  // SetIEProxy writes only server and port
  SetIEProxy(scratch, log, proxySource);
  form.ProxyServer = scratch.ProxyServer;
  form.ProxyPort = std::to_string(scratch.ProxyPort);
}

OptionsForm FillOptionsForm(const TUserOptions& o, EventLog& log,
                            const ProxyListSource& proxySource) {
  OptionsForm f;
  f.MaxThreads = std::to_string(Clamp(OptionsField::MaxThreads, o.MaxThreads));
  // Whole KB, halves to the even neighbour.
  const double kb = std::nearbyint(static_cast<double>(o.SegmentSize) / 1024.0);
  f.SegmentSize = std::to_string(Clamp(OptionsField::SegmentSize, static_cast<long long>(kb)));
  f.UploadSpeedLimit = std::to_string(Clamp(OptionsField::UploadSpeedLimit, o.UploadSpeedLimit));
  f.LimitUploadSpeed = o.LimitUploadSpeed;
  f.RetryDelay = std::to_string(Clamp(OptionsField::RetryDelay, o.RetryDelay));
  f.RetriesNumber = std::to_string(Clamp(OptionsField::RetriesNumber, o.RetriesNumber));
  f.AlwaysRetry = o.AlwaysRetry;
  f.UseProxy = o.UseProxy;
  f.ProxyServer = o.ProxyServer;
  // The port is shown unclamped, because it has no range.
  f.ProxyPort = std::to_string(o.ProxyPort);
  f.UseIESettings = o.UseIESettings;
  f.Authenticate = o.Authenticate;
  f.ProxyUser = o.ProxyUser;
  f.ProxyPassword = o.ProxyPassword;
  // The system proxy overwrites only the form's server and port; `o` is left as it is.
  if (f.UseIESettings) FillSystemProxy(f, log, proxySource);
  return f;
}

// Example: MaxThreads "9" with 3 steps gives 12, clamped to 10. "abc" with fallback 5 and -1 step
// gives 4. Widening `steps` keeps the product from overflowing int.
int StepValue(OptionsField f, const std::string& text, int steps, int fallback) {
  const long long base = ParseFormInteger(text).value_or(fallback);
  return Clamp(f, base + static_cast<long long>(steps) * RangeOf(f).step);
}

std::optional<OptionsFormError> ValidateOptions(const OptionsForm& form) {
  using F = OptionsField;
  std::vector<F> converted = {F::MaxThreads, F::SegmentSize};
  if (form.LimitUploadSpeed) converted.push_back(F::UploadSpeedLimit);
  if (!form.AlwaysRetry) converted.push_back(F::RetriesNumber);
  converted.push_back(F::RetryDelay);
  if (form.UseProxy) converted.push_back(F::ProxyPort);
  // Every text is checked as an integer before any range is checked, so a non-integer is reported
  // ahead of an earlier field that is out of range.
  for (F f : converted)
    if (!ParseFormInteger(form.text(f))) return OptionsFormError{f, "Please enter an integer."};

  std::vector<F> ranged = {F::MaxThreads, F::SegmentSize};
  if (form.LimitUploadSpeed) ranged.push_back(F::UploadSpeedLimit);
  ranged.push_back(F::RetryDelay);
  if (!form.AlwaysRetry) ranged.push_back(F::RetriesNumber);
  for (F f : ranged) {
    const FieldRange r = RangeOf(f);
    // Every field in `ranged` was in `converted` under the same conditions, so this value is
    // always present.
    const int v = *ParseFormInteger(form.text(f));
    if (v < r.min || v > r.max)
      return OptionsFormError{f, "Please enter an integer between " + std::to_string(r.min) +
                                     " and " + std::to_string(r.max) + "."};
  }
  return std::nullopt;
}

bool ProxySettingsChanged(const OptionsForm& form, const TUserOptions& o) {
  if (form.UseProxy != o.UseProxy) return true;
  // With the proxy off on both sides, no other proxy field counts as a change.
  if (!form.UseProxy) return false;
  if (form.UseIESettings != o.UseIESettings) return true;
  // The server is cut the same way ApplyOptions stores it, so a long name that was already saved
  // does not count as changed.
  if (bytes::CutUtf8(form.ProxyServer, 255) != o.ProxyServer) return true;
  if (ParseFormInteger(form.ProxyPort).value_or(0) != o.ProxyPort) return true;
  if (form.Authenticate != o.Authenticate) return true;
  if (!form.Authenticate) return false;
  return bytes::CutUtf8(form.ProxyUser, 255) != o.ProxyUser ||
         bytes::CutUtf8(form.ProxyPassword, 255) != o.ProxyPassword;
}

bool ApplyOptions(const OptionsForm& form, TUserOptions& o,
                  const std::function<void()>& recreateServiceProxy) {
  auto number = [&](OptionsField f) { return ParseFormInteger(form.text(f)).value_or(0); };
  o.MaxThreads = number(OptionsField::MaxThreads);
  // The form is in KB and the record in bytes: the maximum of 10240 KB becomes 10485760.
  o.SegmentSize = number(OptionsField::SegmentSize) * 1024;
  o.LimitUploadSpeed = form.LimitUploadSpeed;
  // While the limit is off, the stored speed is kept for the next time it is turned on.
  if (form.LimitUploadSpeed) o.UploadSpeedLimit = number(OptionsField::UploadSpeedLimit);
  o.RetryDelay = number(OptionsField::RetryDelay);
  o.AlwaysRetry = form.AlwaysRetry;
  if (!form.AlwaysRetry) o.RetriesNumber = number(OptionsField::RetriesNumber);

  if (ProxySettingsChanged(form, o)) {
    // Turning the proxy off writes only UseProxy; the stored server, port and credentials are
    // kept.
    o.UseProxy = form.UseProxy;
    if (form.UseProxy) {
      o.UseIESettings = form.UseIESettings;
      o.ProxyServer = bytes::CutUtf8(form.ProxyServer, 255);
      o.ProxyPort = number(OptionsField::ProxyPort);
      o.Authenticate = form.Authenticate;
      if (form.Authenticate) {
        o.ProxyUser = bytes::CutUtf8(form.ProxyUser, 255);
        o.ProxyPassword = bytes::CutUtf8(form.ProxyPassword, 255);
      }
    }
    // The callback may be empty, and runs only when a proxy field changed.
    if (recreateServiceProxy) recreateServiceProxy();
  }
  return true;
}

}  // namespace zd
