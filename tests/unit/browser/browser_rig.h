#pragma once
// What an AccountBrowser works with in the browser tests: a scripted FakeAccountService signed
// in as user@example.com, a recording view and dialogs, a fake clock and a log in a temporary
// folder.
#include <memory>
#include <string>
#include <vector>

#include "browser/account_browser.h"
#include "core/event_log.h"
#include "fake_account_service.h"
#include "recording_browser_view.h"
#include "service/service_proxy.h"
#include "service/session.h"
#include "support/fakes.h"

namespace zd::test {

struct BrowserRig {
  BrowserRig() : log(dir.file("errors.log"), &clock) {
    proxy.replace(service);
    session.setCredentials("user@example.com", "md5:00");
  }
  // The browser's collaborators, without the hooks of the end of the data load.
  BrowserDeps deps() {
    return BrowserDeps{account, limits, session, proxy, log, clock, dialogs, ui, view};
  }
  std::vector<std::string> logTexts() const {
    std::vector<std::string> out;
    for (const auto& r : log.ReadAll()) out.push_back(r.LogText);
    return out;
  }

  TempDir dir;
  FakeClock clock;
  EventLog log;
  RecordingDialogs dialogs;
  InlineUiThread ui;
  RecordingBrowserView view;
  std::shared_ptr<FakeAccountService> service = std::make_shared<FakeAccountService>();
  ServiceProxyHolder proxy;
  SessionState session;
  AccountLimits limits;
  AccountData account;
};

}  // namespace zd::test
