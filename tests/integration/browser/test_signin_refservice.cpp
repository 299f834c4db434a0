// Sign-in and account data against the reference service.
#include <gtest/gtest.h>

#include "browser/account_browser.h"
#include "core/file_util.h"
#include "browser/login_thread.h"
#include "service/md5.h"
#include "service/soap_desktop_app.h"
#include "support/fakes.h"
#include "support/refservice_fixture.h"

namespace zd {
namespace {

// The log's records; none when nothing was logged (no file yet).
std::vector<TLogRecord> LogRecords(const EventLog& log) {
  // ReadAll is only reached once the log file exists, so a run that logged nothing gives an empty
  // list and compares equal to an empty expectation.
  return FileExists(log.logFile()) ? log.ReadAll() : std::vector<TLogRecord>{};
}

// Its callbacks do nothing, so LoginController can run without a window. The outcome is then
// judged only through the session, the dialogs, the shell and the log.
class NullLoginView final : public LoginView {
 public:
  void ShowWaiting() override {}
  void ShowInput() override {}
  void CloseAccepted() override {}
};

// Holds everything one sign-in attempt needs: a fresh temp folder, a log, default options,
// recording dialogs and shell, and a proxy to the reference service. Members are initialised in
// declaration order, so dir and clock must stay above log, and options above the constructor that
// builds the proxy.
struct SignInRun {
  test::TempDir dir;
  test::FakeClock clock;
  EventLog log{dir.file("errors.log"), &clock};
  AppPaths paths = MakeAppPaths(dir.path());
  TUserOptions options = DefaultUserOptions();
  test::RecordingDialogs dialogs;
  test::RecordingShell shell;
  ServiceProxyHolder proxy;
  SessionState session;

  // The proxy is built from the default options and the service's URL. Each case makes its own
  // SignInRun, so no dialogs, log or session state carries over between cases.
  explicit SignInRun(const test::RefService& rs) {
    proxy.replace(CreateServiceProxy(options, ServiceEndpointAt(rs.url())));
  }
  void Run(const std::string& login, const std::string& password) {
    NullLoginView view;
    // The fixed web address is the prefix the inactive-account cases expect for the page opened in
    // the shell.
    LoginController c(
        LoginDeps{
            session, options, paths, log, clock, dialogs, shell, proxy, "http://web.example", {}},
        view);
    c.LoginClick(login, password, false);
    // WaitAndEvaluate comes right after the click so that the checks after Run see the attempt's
    // final outcome.
    c.WaitAndEvaluate();
  }
  std::vector<std::string> Captions() const {
    std::vector<std::string> out;
    // Only captions are kept, in the order the boxes were shown, so cases compare the sequence of
    // boxes and not their texts.
    for (const auto& d : dialogs.shown()) out.push_back(d.caption);
    return out;
  }
  std::vector<std::string> LogPrefixes() const {
    std::vector<std::string> out;
    for (const auto& r : LogRecords(log)) {
      // Each record is cut just after its first ')'. For example,
      // "TLoginThread.Execute>isAccountActive (1)" plus any following detail becomes just that
      // prefix. A record with no ')', such as the "Cannot execute" line, is kept whole.
      const size_t paren = r.LogText.find(')');
      out.push_back(paren == std::string::npos ? r.LogText : r.LogText.substr(0, paren + 1));
    }
    return out;
  }
};

TEST(SignInAgainstService, Outcomes) {
  test::RefService rs;
  rs.admin("/admin/account?login=banned@x.org&password=pw&banned=1");
  rs.admin("/admin/account?login=sleepy@x.org&password=pw&active=0");
  rs.admin("/admin/account?login=a%2Bb%26c@x.org&password=pw&active=0");
  using V = std::vector<std::string>;
  // The log of a check that failed all five attempts and was given up.
  const auto GivenUp = [](const std::string& op) {
    // Five numbered attempt records, then the give-up line. GivenUp("hasRightUpload") gives six
    // lines, the last being "TLoginThread.Execute: Cannot execute hasRightUpload."
    V lines;
    for (int attempt = 1; attempt <= 5; ++attempt)
      lines.push_back("TLoginThread.Execute>" + op + " (" + std::to_string(attempt) + ")");
    lines.push_back("TLoginThread.Execute: Cannot execute " + op + ".");
    return lines;
  };
  // An empty setup means no admin request, and an empty opened means the shell must open nothing.
  // In "SOAP fault on the upload right" the Ok answers the error box and the Cancel answers the
  // upload box that follows.
  const struct {
    const char* label;
    std::string setup;  // admin request before the attempt, or empty
    std::string login, password;
    std::vector<DialogResult> answers;  // of the boxes in turn; Ok when none left
    bool signedIn, uploadAllowed;
    V boxes;
    V logs;
    std::string opened;
  } cases[] = {
      {"valid", "", "demo@example.com", "demo", {}, true, true, {}, {}, ""},
      {"wrong password", "", "demo@example.com", "nope", {}, false, false, {"Login error"}, {}, ""},
      {"unknown login", "", "ghost@x.org", "demo", {}, false, false, {"Login error"}, {}, ""},
      {"banned", "", "banned@x.org", "pw", {}, false, false, {"Account is banned"}, {}, ""},
      {"inactive",
       "",
       "sleepy@x.org",
       "pw",
       {},
       false,
       true,
       {},
       {},
       "http://web.example/index.jsp?login=sleepy@x.org&password=" + passwordToMD5("pw")},
      {"inactive, login needing escapes",
       "",
       "a+b&c@x.org",
       "pw",
       {},
       false,
       true,
       {},
       {},
       "http://web.example/index.jsp?login=a%2Bb%26c@x.org&password=" + passwordToMD5("pw")},
      {"no upload right, OK",
       "/admin/right-upload?value=0",
       "demo@example.com",
       "demo",
       {},
       true,
       false,
       {"Uploading temporarily unavailable"},
       {},
       ""},
      {"no upload right, Cancel",
       "/admin/right-upload?value=0",
       "demo@example.com",
       "demo",
       {DialogResult::Cancel},
       false,
       false,
       {"Uploading temporarily unavailable"},
       {},
       ""},
      {"credentials check down",
       "/admin/fail?op=isExistsLoginPassword&n=5&kind=http500",
       "demo@example.com",
       "demo",
       {},
       false,
       false,
       {"Unexpected error"},
       GivenUp("isExistsLoginPassword"),
       ""},
      {"two failed answers are retried",
       "/admin/fail?op=isAccountActive&n=2&kind=http500",
       "demo@example.com",
       "demo",
       {},
       true,
       true,
       {},
       {"TLoginThread.Execute>isAccountActive (1)", "TLoginThread.Execute>isAccountActive (2)"},
       ""},
      {"SOAP fault on the upload right",
       "/admin/fail?op=hasRightUpload&n=5&kind=fault",
       "demo@example.com",
       "demo",
       {DialogResult::Ok, DialogResult::Cancel},
       false,
       false,
       {"Unexpected error", "Uploading temporarily unavailable"},
       GivenUp("hasRightUpload"),
       ""},
      {"HTML page instead of SOAP",
       "/admin/fail?op=*&n=5&kind=html",
       "demo@example.com",
       "demo",
       {},
       false,
       false,
       {"Unexpected error"},
       GivenUp("isExistsLoginPassword"),
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Faults and the upload right are reset before every case, because earlier cases change them
    // on the one shared service.
    rs.admin("/admin/reset-faults");
    rs.admin("/admin/right-upload?value=1");
    if (!c.setup.empty()) rs.admin(c.setup);
    SignInRun run(rs);
    // Answers are queued before Run because the boxes appear during the attempt.
    for (DialogResult a : c.answers) run.dialogs.answer(a);
    run.Run(c.login, c.password);
    EXPECT_EQ(run.session.SignedIn, c.signedIn);
    EXPECT_EQ(run.session.UploadAllowed, c.uploadAllowed);
    EXPECT_EQ(run.Captions(), c.boxes);
    EXPECT_EQ(run.LogPrefixes(), c.logs);
    // An empty expected URL means no page may be opened; otherwise exactly that one page must be
    // opened.
    EXPECT_EQ(run.shell.opened(), c.opened.empty() ? V{} : V{c.opened});
  }
}

// Keeps only the list from the most recent ShowList call.
class RecordingBrowserView final : public BrowserView {
 public:
  void ShowList(const std::vector<ListEntry>& e) override { list = e; }
  std::vector<ListEntry> list;
};

// Writes the caption, then, if there are children, their dumps in brackets separated by single
// spaces. For example, a node with children alpha and Gamma, where Gamma has sub, gives
// "node[alpha Gamma[sub]]".
std::string Dump(const TreeNode& n) {
  std::string s = n.caption;
  if (n.children.empty()) return s;
  s += "[";
  for (size_t i = 0; i < n.children.size(); ++i) s += (i ? " " : "") + Dump(*n.children[i]);
  return s + "]";
}

TEST(AccountDataAgainstService, SmallAccountRowsTreeAndList) {
  test::RefService rs;
  rs.admin("/admin/account?login=tree@x.org&password=pw");
  // No folders and two files are populated, so the folders created below are the only ones under
  // the top folder.
  rs.admin("/admin/populate?login=tree@x.org&folders=0&files=2");
  const std::string login = "tree@x.org", md5 = passwordToMD5("pw");
  auto service = CreateServiceProxy(DefaultUserOptions(), ServiceEndpointAt(rs.url()));
  const auto all = service->getAllFolders(login, md5);
  // A fresh account has just its top folder, whose id is used as the parent below.
  ASSERT_EQ(all.size(), 1u);
  const int64_t top = all[0].id;
  // The folders are created out of order and with mixed case. The expected tree "alpha Beta Gamma"
  // shows that siblings are sorted ignoring case.
  service->createNewFolder(login, md5, top, "Beta");
  service->createNewFolder(login, md5, top, "alpha");
  const int64_t gamma = service->createNewFolder(login, md5, top, "Gamma");
  // A child under Gamma gives the tree a second level.
  service->createNewFolder(login, md5, gamma, "sub");

  test::TempDir dir;
  test::FakeClock clock;
  EventLog log(dir.file("errors.log"), &clock);
  test::RecordingDialogs dialogs;
  test::InlineUiThread ui;
  RecordingBrowserView view;
  ServiceProxyHolder proxy(service);
  SessionState session;
  session.setCredentials(login, md5);
  AccountLimits limits;
  AccountData account;
  AccountBrowser browser(
      BrowserDeps{account, limits, session, proxy, log, clock, dialogs, ui, view, '.', {}, {}, {}});
  ASSERT_TRUE(browser.LoadData());
  EXPECT_EQ(account.FolderRowCount(), 6);  // parent -1, top, three folders, sub
  EXPECT_EQ(Dump(*account.Tree.roots().front()), "My Drennix[alpha Beta Gamma[sub]]");

  // Sorting by column 1 in descending order is expected to keep folders ahead of files and to
  // reverse each group: Gamma, Beta, alpha, then file2, file1.
  account.SortColumn = 1;
  account.SortAscending = false;
  browser.UpdateDir(top);
  std::vector<std::string> shown;
  // Each entry is flattened to caption|size|type. Folders show a single space as their size.
  for (const auto& e : view.list) shown.push_back(e.caption + "|" + e.sizeText + "|" + e.typeText);
  EXPECT_EQ(shown, (std::vector<std::string>{"Gamma| |File Folder", "Beta| |File Folder",
                                             "alpha| |File Folder", "file2.txt|0 KB|Text File",
                                             "file1.txt|0 KB|Text File"}));
  // UpdateDir also records the folder it showed in limits.
  EXPECT_EQ(limits.CurrentFolderId, top);
  EXPECT_TRUE(dialogs.shown().empty());
  // A clean load must leave no dialogs and no log records behind.
  EXPECT_TRUE(LogRecords(log).empty());
}

}  // namespace
}  // namespace zd
