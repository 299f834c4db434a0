/*
 * Implements the service's SOAP operations on top of the Store. OperationCatalogue gives each
 * operation's parameters in wire order, and Run reads a parsed call's arguments by those
 * positions. Run first answers the operations that need no credentials, then authenticates with
 * arguments 0 and 1 and dispatches the rest, throwing Fault for refusals. An upload spans several
 * calls: uploadStartFile creates an unfinished file, the HTTP upload route writes segments and
 * feeds the running digests, and uploadFinishFile checks coverage and MD5 before marking the file
 * complete.
 */
#include "operations.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <set>

namespace refsvc {

namespace {

// Hashed ahead of the password. PasswordForm passes exactly 32 bytes of it, which is the length of
// this literal.
constexpr const char* kSalt = "3c9a51e07b2d46f8a1e5c08d94b7f263";

// Writes each byte as two upper-case hex digits, high nibble first, so n bytes give 2n characters;
// byte 0x3F gives "3F".
std::string hexUpper(const unsigned char* d, unsigned n) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (unsigned i = 0; i < n; ++i) {
    s.push_back(digits[d[i] >> 4]);
    s.push_back(digits[d[i] & 15]);
  }
  return s;
}

// Lets unique_ptr free the digest context on every return path of PasswordForm.
struct MdFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// Upper-cases a copy so that a client MD5 in lower or mixed case compares equal to the upper-case
// digest. The cast to unsigned char keeps negative char values away from toupper.
std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

}  // namespace

// Text that already starts with "md5:" comes back unchanged, so applying the function twice gives
// the same result. Otherwise it returns "md5:" followed by the hex MD5 of the salt and then the
// password bytes, 32 hex digits for MD5's 16 bytes.
std::string PasswordForm(const std::string& plain) {
  if (plain.rfind("md5:", 0) == 0) return plain;
  std::unique_ptr<EVP_MD_CTX, MdFree> ctx(EVP_MD_CTX_new());
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr);
  EVP_DigestUpdate(ctx.get(), kSalt, 32);
  EVP_DigestUpdate(ctx.get(), plain.data(), plain.size());
  EVP_DigestFinal_ex(ctx.get(), d, &n);
  return "md5:" + hexUpper(d, n);
}

// Built once as a function-local static. Positions matter: Run reads login and password as str(0)
// and str(1) and the next parameter as num(2) or str(2). Both folder-creation spellings therefore
// share one parameter list.
const std::vector<OpSpec>& OperationCatalogue() {
  using P = PType;
  // Shared first two parameters of every credentialed operation, matching the argument indexes
  // auth reads.
  static const ParamSpec L{"login", P::String}, W{"password", P::String};
  static const std::vector<OpSpec> ops = {
      {"main", {{"args", P::StringArray}}},
      {"getFreeSpace", {L, W}},
      {"getItems", {L, W, {"dirID", P::Long}}},
      {"hasRightUpload", {}},
      {"getSpaceLimit", {L, W}},
      {"getMaxFileSize", {L, W}},
      {"uploadCancelFile", {L, W, {"fileId", P::Long}}},
      {"getUploadFormUrl", {{"dataCenterID", P::Int}, {"sessionKey", P::String}}},
      {"isExistsLoginPassword", {L, W}},
      {"uploadStartFile", {L, W, {"dirID", P::Long}, {"name", P::String}, {"fullSize", P::Long}}},
      {"uploadStartedFileExists", {L, W, {"fileId", P::Long}}},
      {"uploadFinishFile", {L, W, {"fileId", P::Long}, {"md5", P::String}}},
      {"createUploadSessionKey", {L, W, {"dirID", P::Long}}},
      {"getNewFileDataCenter", {L, W}},
      {"pasteFilesDirs",
       {L, W, {"toFolderId", P::Long}, {"makeCopy", P::Boolean}, {"fileIds", P::LongArray}, {"dirIds", P::LongArray}}},
      {"getAllFolders", {L, W}},
      {"getAllItems", {L, W}},
      {"createNewFolder", {L, W, {"dirID", P::Long}, {"folderName", P::String}}},
      {"creatNewFolder", {L, W, {"dirID", P::Long}, {"folderName", P::String}}},
      {"getFileDownloadLink", {L, W, {"fileID", P::Long}}},
      {"getCurrentZoroduzoVersion", {}},
      {"isAccountBanned", {L, W}},
      {"isAccountActive", {L, W}},
      {"deleteFile", {L, W, {"fileID", P::Long}}},
      {"deleteFolder", {L, W, {"dirID", P::Long}}},
      {"renameFile", {L, W, {"fileID", P::Long}, {"newName", P::String}}},
      {"renameFolder", {L, W, {"dirID", P::Long}, {"newName", P::String}}},
      {"getUploadStatus", {{"sessionKey", P::String}, {"datacenterID", P::Int}}},
  };
  return ops;
}

// Looks up the login and compares argument 1 byte for byte with the stored password text. An
// unknown login and a wrong password give the same Fault.
Account Service::auth(const SoapCall& c) {
  auto a = store_.FindAccount(c.str(0));
  if (!a || a->password != c.str(1)) throw Fault("Invalid login or password");
  return *a;
}

// A missing id, another account's item and a file all give the same "No folder" Fault. Callers
// that need the item get a copy of it.
Item Service::ownFolder(const Account& a, int64_t id) {
  auto it = store_.GetItem(id);
  if (!it || it->account != a.id || !it->directory) throw Fault("No folder with id " + std::to_string(id));
  return *it;
}

// The item's complete flag must equal `complete`. renameFile passes true, so an upload still in
// progress is reported as "No file".
Item Service::ownFile(const Account& a, int64_t id, bool complete) {
  auto it = store_.GetItem(id);
  if (!it || it->account != a.id || it->directory || it->complete != complete)
    throw Fault("No file with id " + std::to_string(id));
  return *it;
}

// The account's limit minus the bytes the store counts as used; uploadStartFile and paste compare
// requested sizes against it.
int64_t Service::freeSpace(const Account& a) { return a.spaceLimit - store_.UsedSpace(a.id); }

Result Service::Run(const SoapCall& c) {
  const std::string& op = c.op;
  // Operations without credentials.
  if (op == "main") return NoResult{};
  // Loaded atomically because the admin routes change these settings from other threads.
  if (op == "hasRightUpload") return settings_.rightUpload.load();
  if (op == "getCurrentZoroduzoVersion") return settings_.version.load();
  if (op == "getUploadStatus") return UploadStatusResult{};
  // The data center must be 1 to 3 and the session key must already exist. The returned URL
  // carries both values for the upload route.
  if (op == "getUploadFormUrl") {
    int64_t dc = c.num(0);
    if (dc < 1 || dc > 3) throw Fault("No data center " + std::to_string(dc));
    if (!store_.Session(c.str(1))) throw Fault("Unknown session key");
    return settings_.baseUrl + "/upload?dc=" + std::to_string(dc) + "&sessionKey=" + c.str(1);
  }
  // Answers with a boolean instead of a Fault, so bad credentials are a normal false result here.
  if (op == "isExistsLoginPassword") {
    auto a = store_.FindAccount(c.str(0));
    return a && a->password == c.str(1);
  }

  // Every operation below needs valid credentials; a failure throws before any dispatch.
  const Account a = auth(c);
  if (op == "isAccountBanned") return a.banned;
  if (op == "isAccountActive") return a.active;
  if (op == "getSpaceLimit") return a.spaceLimit;
  if (op == "getMaxFileSize") return a.maxFileSize;
  if (op == "getFreeSpace") return freeSpace(a);
  if (op == "getAllFolders") return store_.AllFolders(a.id);
  if (op == "getAllItems") return store_.AllItems(a.id);
  if (op == "getItems") {
    // A dirID of -1 returns the top folder itself as a one-element list, not its children.
    if (c.num(2) == -1) return std::vector<Item>{*store_.GetItem(a.topFolder)};
    ownFolder(a, c.num(2));
    return store_.Children(a.id, c.num(2));
  }
  // Hands out data centers round-robin: counter values 0, 1, 2, 3 give 1, 2, 3, 1.
  if (op == "getNewFileDataCenter") return int64_t{1} + nextDataCenter_.fetch_add(1) % 3;
  if (op == "createUploadSessionKey") {
    ownFolder(a, c.num(2));
    return store_.NewSessionKey(a.id, c.num(2));
  }
  // The two spellings differ only in their result. createNewFolder returns an id, which is the
  // existing folder's id when the name is taken. creatNewFolder returns true when it created the
  // folder and false when one already existed.
  if (op == "createNewFolder" || op == "creatNewFolder") {
    const bool withId = op == "createNewFolder";
    ownFolder(a, c.num(2));
    const std::string& name = c.str(3);
    CheckItemName(name);
    if (auto existing = store_.FindChild(a.id, c.num(2), name, true)) {
      // A folder upload into a folder that already has one of that name merges into it.
      if (withId) return existing->id;
      return false;
    }
    int64_t id = store_.CreateFolder(a.id, c.num(2), name);
    if (withId) return id;
    return true;
  }
  if (op == "renameFile" || op == "renameFolder") {
    const bool folder = op == "renameFolder";
    // Only complete files can be renamed. The top-folder check is needed because ownFolder accepts
    // it.
    Item it = folder ? ownFolder(a, c.num(2)) : ownFile(a, c.num(2), true);
    if (folder && it.id == a.topFolder) throw Fault("The top folder cannot be renamed");
    const std::string& name = c.str(3);
    CheckItemName(name);
    // A match that is the item itself is allowed, so renaming to the current name succeeds.
    auto clash = store_.FindChild(a.id, it.parent, name, folder);
    if (clash && clash->id != it.id)
      throw Fault(std::string("A ") + (folder ? "folder" : "file") + " named '" + name + "' already exists there");
    store_.Rename(it.id, name);
    return NoResult{};
  }
  if (op == "deleteFile") {
    store_.DeleteTree(ownFile(a, c.num(2), true).id);
    return NoResult{};
  }
  if (op == "deleteFolder") {
    Item f = ownFolder(a, c.num(2));
    if (f.id == a.topFolder) throw Fault("The top folder cannot be deleted");
    store_.DeleteTree(f.id);
    return NoResult{};
  }
  if (op == "getFileDownloadLink") {
    return settings_.baseUrl + "/download?id=" + std::to_string(ownFile(a, c.num(2), true).id);
  }
  // paste reports refusals as a message string; an empty string means it succeeded.
  if (op == "pasteFilesDirs") return paste(a, c.num(2), c.flag(3), c.ids(4), c.ids(5));
  // Checks run in this order: folder ownership, name, sign, per-file limit, free space. For
  // example, with maxFileSize 100 a size of 150 is refused by the per-file limit however much
  // space is free.
  if (op == "uploadStartFile") {
    ownFolder(a, c.num(2));
    const std::string& name = c.str(3);
    CheckItemName(name);
    int64_t size = c.num(4);
    if (size < 0) throw Fault("File size must not be negative");
    if (size > a.maxFileSize)
      throw Fault("File size " + std::to_string(size) + " exceeds the limit of " + std::to_string(a.maxFileSize) +
                  " bytes per file");
    if (size > freeSpace(a)) throw Fault("Not enough free space for " + std::to_string(size) + " bytes");
    return store_.StartFile(a.id, c.num(2), name, size);
  }
  // Reports through a boolean and never throws for a missing or foreign id.
  if (op == "uploadStartedFileExists") {
    auto it = store_.GetItem(c.num(2));
    return it && it->account == a.id && !it->directory && !it->complete;
  }
  // Removes the unfinished file from the store and also drops its running digest state.
  if (op == "uploadCancelFile") {
    auto it = store_.GetItem(c.num(2));
    if (!it || it->account != a.id || it->directory || it->complete)
      throw Fault("uploadCancelFile no file: " + std::to_string(c.num(2)));
    store_.DeleteTree(it->id);
    digests_.Forget(it->id);
    return NoResult{};
  }
  // Missing ranges and a digest mismatch are returned as result text, not thrown. The file then
  // stays unfinished and the call can be repeated once more segments arrive. An empty string means
  // the file is now complete.
  if (op == "uploadFinishFile") {
    auto it = store_.GetItem(c.num(2));
    if (!it || it->account != a.id || it->directory || it->complete)
      throw Fault("uploadFinishFile no file: " + std::to_string(c.num(2)));
    std::string missing = store_.MissingBytes(it->id, it->size);
    if (!missing.empty()) return "Upload incomplete: " + missing;
    const std::string actual = digests_.Finish(it->id, it->size);
    if (upper(c.str(3)) != actual) return "MD5 mismatch: received " + c.str(3) + ", stored file has " + actual;
    store_.CompleteFile(it->id);
    digests_.Forget(it->id);
    return std::string();
  }
  throw Fault("Operation '" + op + "' is not implemented");
}

// Checks every item before changing anything, so a refusal leaves the tree untouched. Ids repeated
// across both lists are pasted once. Moving an item into the folder it is already in is skipped.
// Copying it there is refused: FindChild finds the item itself, giving "'x' already exists".
std::string Service::paste(const Account& a, int64_t to, bool copy, const std::vector<int64_t>& files,
                           const std::vector<int64_t>& dirs) {
  auto target = store_.GetItem(to);
  if (!target || target->account != a.id || !target->directory) return "The target folder does not exist.";
  std::vector<Item> items;
  std::set<int64_t> seen;
  for (int64_t id : files) {
    auto it = store_.GetItem(id);
    if (!it || it->account != a.id || it->directory || !it->complete) return "File " + std::to_string(id) + " does not exist.";
    if (seen.insert(id).second) items.push_back(*it);
  }
  for (int64_t id : dirs) {
    auto it = store_.GetItem(id);
    if (!it || it->account != a.id || !it->directory) return "Folder " + std::to_string(id) + " does not exist.";
    // The message covers both the folder itself and its subfolders as targets.
    if (id == a.topFolder) return "The top folder cannot be moved or copied.";
    if (store_.IsInside(to, id)) return "Folder '" + it->name + "' cannot be pasted into itself or its subfolder.";
    if (seen.insert(id).second) items.push_back(*it);
  }
  // Only copies add to used space, so only they are summed and compared with free space; moves
  // change nothing.
  int64_t needed = 0;
  for (auto& it : items) {
    if (!copy && it.parent == to) continue;
    auto clash = store_.FindChild(a.id, to, it.name, it.directory);
    if (clash) return "'" + it.name + "' already exists in the target folder.";
    if (copy) needed += store_.TreeSize(it.id);
  }
  if (copy && needed > freeSpace(a)) return "Not enough free space to copy.";
  // Runs only after all checks passed.
  for (auto& it : items) {
    if (copy)
      store_.CopyTree(it.id, to);
    else if (it.parent != to)
      store_.Move(it.id, to);
  }
  return {};
}

}  // namespace refsvc
