#pragma once
// An upload engine wired to a reference service, with recording ports, for the upload
// integration tests. Several engines may share one per-user folder, one after the other, to
// play a restart of the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>

#include "browser/account_state.h"
#include "core/event_log.h"
#include "core/file_util.h"
#include "core/options.h"
#include "core/paths.h"
#include "core/percent_encode.h"
#include "service/md5.h"
#include "service/service_proxy.h"
#include "service/session.h"
#include "service/soap_desktop_app.h"
#include "support/fakes.h"
#include "support/refservice_fixture.h"
#include "upload/progress.h"
#include "upload/resume_sessions.h"
#include "upload/upload_driver.h"
#include "upload/upload_list.h"
#include "upload/upload_list_file.h"

namespace zd::test {

inline const std::string kDemoLogin = "demo@example.com";

// Keeps the last outcome text of every entry (leaving upload mode blanks the rows; the
// outcome is what the tests look at).
class OutcomeView final : public NullUploadListView {
 public:
  void setRowState(int32_t i, EntryState s) override {
    std::lock_guard<std::mutex> l(m_);
    states_[i] = StateText(s);
  }
  std::string state(int32_t i) const {
    std::lock_guard<std::mutex> l(m_);
    auto it = states_.find(i);
    return it == states_.end() ? "" : it->second;
  }

 private:
  mutable std::mutex m_;
  std::map<int32_t, std::string> states_;
};

// A path as a query value of the reference service's admin pages.
inline std::string UrlEncoded(const std::string& s) { return PercentEncode(s, "/"); }

// The stored bytes of the file at `path` under the top folder; nullopt when missing or
// not complete.
inline std::optional<std::string> StoredFile(const RefService& rs, const std::string& path) {
  std::string item;
  try {
    item = rs.admin("/admin/item?login=" + UrlEncoded(kDemoLogin) + "&path=" + UrlEncoded(path));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (item.find("complete=1") == std::string::npos) return std::nullopt;
  size_t at = item.find("id=");
  std::string id = item.substr(at + 3, item.find('\n', at) - at - 3);
  return rs.admin("/admin/content?id=" + id);
}

// How many of `lines` start with `prefix`.
inline size_t CountPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
  size_t n = 0;
  for (const auto& l : lines)
    if (l.rfind(prefix, 0) == 0) ++n;
  return n;
}

// Options for fast tests: small segments, no waiting between attempts.
inline TUserOptions FastOptions(int32_t segmentSize, int32_t threads) {
  TUserOptions o = DefaultUserOptions();
  o.SegmentSize = segmentSize;
  o.MaxThreads = threads;
  o.RetriesNumber = 3;
  o.RetryDelay = 1;
  return o;
}

struct EngineRig {
  EngineRig(RefService& service, const std::string& dataDir, Clock& clk, TUserOptions opts)
      : rs(service), clock(clk), log(dataDir + "/errors.log", &clk), options(std::move(opts)) {
    paths = DataFolderPaths(dataDir);
    std::filesystem::create_directories(paths.UserFolder);
    session.setCredentials(kDemoLogin, passwordToMD5("demo"));
    session.UploadAllowed = true;
    proxy.replace(CreateServiceProxy(options, ServiceEndpointAt(rs.url())));
    limits.FreeSpace = int64_t{1} << 40;
    limits.MaxFileSize = int64_t{2} << 30;
    limits.CurrentFolderId =
        proxy.get()->getAllFolders(kDemoLogin, session.UserPassword()).at(0).id;
    list.setClearAfterUpload(false);  // keep the entries to look at them
  }

  // Restores the saved list and the resume record, as a start of the program does.
  void restore() {
    GetUploadList(ctx, list);
    resume.CheckForResume();
  }
  bool start() { return engine.tbUploadClick(false); }
  UploadOutcome finish() {
    engine.WaitForIdle();
    resume.WaitForCancelThreads();
    return engine.LastOutcome();
  }
  UploadOutcome upload(const std::vector<std::string>& files) {
    list.AddPathsToUpload(files);
    EXPECT_TRUE(start());
    return finish();
  }
  std::vector<std::string> logTexts() const {
    std::vector<std::string> texts;
    if (!std::filesystem::exists(log.logFile())) return texts;
    for (const auto& r : log.ReadAll()) texts.push_back(r.LogText);
    return texts;
  }
  bool logged(const std::string& text) const {
    for (const auto& t : logTexts())
      if (t == text) return true;
    return false;
  }
  std::vector<std::string> dialogTexts() const {
    std::vector<std::string> out;
    for (const auto& d : dialogs.shown()) out.push_back(d.caption + ": " + d.text);
    return out;
  }

  RefService& rs;
  Clock& clock;
  EventLog log;
  TUserOptions options;
  AppPaths paths;
  UploadState state;
  OutcomeView view;
  RecordingDialogs dialogs;
  InlineUiThread ui;
  AccountLimits limits;
  SessionState session;
  ServiceProxyHolder proxy;
  NullUploadWindow window;
  UploadContext ctx{state, view, log, dialogs, ui, clock, limits, session, proxy, paths};
  ResumeSessions resume{ctx};
  UploadList list{ctx, &resume};
  UploadEngine engine{ctx, list, resume, options, window};
};

// Bytes that differ from segment to segment.
inline std::string Pattern(size_t n, int seed) {
  std::string s(n, '\0');
  uint32_t x = 2463534242u + static_cast<uint32_t>(seed);
  for (auto& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return s;
}

}  // namespace zd::test
