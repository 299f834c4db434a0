// Creating, renaming, deleting, copying and moving against the reference service, with its
// fault injection: the account changes only as asked, and the results say what happened.
#include <gtest/gtest.h>

#include "browser/folder_ops.h"
#include "browser/item_clipboard.h"
#include "core/file_util.h"
#include "service/md5.h"
#include "service/soap_desktop_app.h"
#include "support/fakes.h"
#include "support/refservice_fixture.h"

namespace zd {
namespace {

// Percent-encodes every byte outside letters, digits and "/.-_" with upper-case hex, so "/A B"
// becomes "/A%20B" and each byte of a multibyte UTF-8 character gets its own escape.
std::string UrlEncode(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_') {
      out += char(c);
    } else {
      out += '%';
      // High nibble first, then low: byte 0xC3 gives "%C3".
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

class FolderOpsService : public ::testing::Test {
 public:
  // Credentials are set once here, so they survive every later Restart.
  FolderOpsService() : log({}, &clock) {
    session.setCredentials("demo@example.com", passwordToMD5("demo"));
    Restart();
  }
  // A fresh service, proxy and log.
  void Restart() {
    rsp = std::make_unique<test::RefService>();
    proxy.replace(CreateServiceProxy(DefaultUserOptions(), ServiceEndpointAt(rsp->url())));
    // Each round writes to a fresh file (errors1.log, errors2.log, ...), so Logs sees only the
    // current round's records.
    log.setLogFile(dir.file("errors" + std::to_string(++round) + ".log"));
  }
  FolderOps Ops() { return FolderOps({session, proxy, log, clock}); }

  // The id of the item at `path` ("/" is the top folder), 0 when there is none.
  int64_t Id(const std::string& path) {
    try {
      const std::string a =
          rs().admin("/admin/item?login=demo@example.com&path=" + UrlEncode(path));
      // The first three characters of the admin answer are skipped before the id is parsed; any
      // failure of the query or of stoll gives 0.
      return std::stoll(a.substr(3));
    } catch (const std::exception&) {
      return 0;
    }
  }
  int64_t MakeFolder(const std::string& parentPath, const std::string& name) {
    EXPECT_EQ(Ops().CreateFolder(Id(parentPath), name).status, OpStatus::Done);
    // The top folder is not doubled into "//": "/" with "A" gives "/A", and "/A" with "B" gives
    // "/A/B".
    return Id((parentPath == "/" ? "" : parentPath) + "/" + name);
  }
  std::vector<std::string> Logs() {
    std::vector<std::string> out;
    // Before anything is logged the file may not exist yet, which counts as no records.
    if (FileExists(log.logFile()))
      for (const auto& r : log.ReadAll()) out.push_back(r.LogText);
    return out;
  }
  // Names directly in a folder, sorted.
  std::vector<std::string> NamesIn(const std::string& path) {
    std::vector<std::string> out;
    for (const auto& it :
         proxy.get()->getItems(session.UserLogin(), session.UserPassword(), Id(path)))
      out.push_back(it.name);
    // Sorting makes the comparisons independent of the order in which the service lists items.
    std::sort(out.begin(), out.end());
    return out;
  }

  std::unique_ptr<test::RefService> rsp;
  test::RefService& rs() { return *rsp; }
  int round = 0;
  test::TempDir dir;
  test::FakeClock clock;
  EventLog log;
  ServiceProxyHolder proxy;
  SessionState session;
};

using Names = std::vector<std::string>;

TEST_F(FolderOpsService, NamesStayUtf8EndToEnd) {
  const std::string name = "Fotos \xC3\xA4\xC3\xB6\xC3\xBC \xE6\x97\xA5\xE6\x9C\xAC";
  const int64_t id = MakeFolder("/", name);
  // A 0 here means the service did not create the folder under the exact bytes that were sent.
  ASSERT_NE(id, 0);
  const std::string renamed = "\xD0\x90\xD1\x80\xD1\x85\xD0\xB8\xD0\xB2";
  EXPECT_EQ(Ops().Rename(id, true, renamed).status, OpStatus::Done);
  EXPECT_EQ(NamesIn("/"), Names{renamed});
  // A folder of the same name: the service answers false; the user sees the failure.
  const OpResult again = Ops().CreateFolder(Id("/"), renamed);
  EXPECT_EQ(again.status, OpStatus::Refused);
  EXPECT_EQ(again.message->text, "Folder creation has been failed");
}

TEST_F(FolderOpsService, RefusalsAnsweredAsText) {
  const int64_t a = MakeFolder("/", "A");
  const int64_t b = MakeFolder("/A", "B");
  // Adds file1.txt at the top, next to A, with B inside A.
  rs().admin("/admin/populate?login=demo@example.com&files=1");
  const int64_t file = Id("/file1.txt");
  const struct {
    const char* label;
    PasteRequest request;
    std::string answer;
  } cases[] = {
      {"a folder into itself",
       {a, false, {}, {a}, Id("/")},
       "Folder 'A' cannot be pasted into itself or its subfolder."},
      {"a folder into its subfolder",
       {b, false, {}, {a}, Id("/")},
       "Folder 'A' cannot be pasted into itself or its subfolder."},
      {"the top folder", {a, true, {}, {Id("/")}, 0}, "The top folder cannot be moved or copied."},
      {"a copy onto its own name",
       {Id("/"), true, {file}, {}, 0},
       "'file1.txt' already exists in the target folder."},
  };
  // Each refusal must appear identically in the answer, in the message box text and as the last
  // log line.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const PasteResult r = Ops().Paste(c.request);
    EXPECT_EQ(r.status, OpStatus::Refused);
    EXPECT_EQ(r.answer, c.answer);
    EXPECT_EQ(r.message, (OpMessage{"Cannot paste file or folder", c.answer}));
    EXPECT_EQ(Logs().back(),
              "TPasteFileFolderThread.Execute > web.pasteFilesDirs (1): " + c.answer);
  }
  // The refusals left the account unchanged: the top folder holds only A and file1.txt, and A
  // holds only B.
  EXPECT_EQ(NamesIn("/"), (Names{"A", "file1.txt"}));
  EXPECT_EQ(NamesIn("/A"), Names{"B"});
}

TEST_F(FolderOpsService, CopyStaysOnTheClipboardAndAMoveEmptiesIt) {
  MakeFolder("/", "A");
  MakeFolder("/", "B");
  MakeFolder("/", "S");
  rs().admin("/admin/populate?login=demo@example.com&files=2");
  ItemClipboard clip;
  clip.Copy({{Id("/file1.txt"), Id("/file2.txt")}, {}, Id("/")});
  // The same copied selection pastes into both folders, because a copy is not cleared by
  // PasteFinished.
  for (const char* target : {"/A", "/B"}) {
    const PasteRequest r = clip.Request(Id(target));
    const PasteResult res = Ops().Paste(r);
    clip.PasteFinished(res.status);
    EXPECT_EQ(res.status, OpStatus::Done);
    EXPECT_EQ(NamesIn(target), (Names{"file1.txt", "file2.txt"}));
  }
  clip.Cut({{Id("/A/file1.txt")}, {Id("/B")}, Id("/A")});
  clip.PasteFinished(Ops().Paste(clip.Request(Id("/S"))).status);
  // The move takes the file and folder B out of their old places, and CanPaste then reports an
  // empty clipboard.
  EXPECT_EQ(NamesIn("/S"), (Names{"B", "file1.txt"}));
  EXPECT_EQ(NamesIn("/A"), Names{"file2.txt"});
  EXPECT_FALSE(clip.CanPaste());
}

TEST_F(FolderOpsService, Reliability) {
  struct Case {
    const char* label;
    std::string fault;                                  // admin query, "" for none
    std::function<std::string(FolderOpsService&)> run;  // what the user sees afterwards
    std::string seen;
    Names top;  // the top folder afterwards
    size_t logLines;
  };
  // A connection that dies before its answer arrives is sent once more by the HTTP layer when
  // it was a reused one; the second drop of each case reaches the operation as a raised call.
  const Case cases[] = {
      {"an item of three fails five times on delete",
       "op=deleteFolder&n=5&kind=fault",
       [](FolderOpsService& t) {
         const DeleteResult r = t.Ops().Delete(
             {{t.Id("/file1.txt"), true}, {t.Id("/Keep"), false}, {t.Id("/file2.txt"), true}});
         return r.message ? r.message->text : "";
       },
       "1 item could not be deleted. Please see logs for more details.",
       {"Keep"},
       5},
      {"a paste that raises five times",
       "op=pasteFilesDirs&n=5&kind=http500",
       [](FolderOpsService& t) {
         const PasteResult r =
             t.Ops().Paste({t.Id("/Keep"), false, {t.Id("/file1.txt")}, {}, t.Id("/")});
         return r.message->text;
       },
       "Cannot paste file or folder. Please see logs for more details.",
       {"Keep", "file1.txt", "file2.txt"},
       5},
      {"a rename clash on the service's side",
       "",
       [](FolderOpsService& t) {
         // The list the user saw did not show file2.txt yet: only the service can refuse.
         const OpResult r = t.Ops().Rename(t.Id("/file1.txt"), false, "FILE2.TXT");
         // Only the caption is compared, since the refusal text comes from the service.
         return r.message->caption;
       },
       "Unexpected error",
       {"Keep", "file1.txt", "file2.txt"},
       5},
      {"a create while the connection drops",
       "op=creatNewFolder&n=2&kind=drop",
       [](FolderOpsService& t) {
         // Despite the dropped connection the user sees one created folder, and the top list shows
         // no duplicate "New".
         return t.Ops().CreateFolder(t.Id("/"), "New").status == OpStatus::Done ? "created" : "";
       },
       "created",
       {"Keep", "New", "file1.txt", "file2.txt"},
       1},
      {"a create whose answer is lost",
       "op=creatNewFolder&n=2&kind=drop-after",
       [](FolderOpsService& t) {
         return t.Ops().CreateFolder(t.Id("/"), "New").status == OpStatus::Done ? "created" : "";
       },
       "created",
       {"Keep", "New", "file1.txt", "file2.txt"},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh service and log for each case, so faults, items and log lines from one case do not
    // carry into the next.
    Restart();
    MakeFolder("/", "Keep");
    rs().admin("/admin/populate?login=demo@example.com&files=2");
    // The fault is armed only after the setup calls, so MakeFolder and populate run unaffected.
    if (!c.fault.empty()) rs().admin("/admin/fail?" + c.fault);
    EXPECT_EQ(c.run(*this), c.seen);
    EXPECT_EQ(NamesIn("/"), c.top);
    // The log line count separates cases that retried and reported failure from those that
    // succeeded after one logged drop.
    EXPECT_EQ(Logs().size(), c.logLines);
  }
}

}  // namespace
}  // namespace zd
