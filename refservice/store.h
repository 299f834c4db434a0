#pragma once
// Persistent state of the reference service: accounts, the folder tree and files of each account,
// byte ranges received for unfinished uploads and upload session keys, in one SQLite database,
// plus one content file per stored file under <data>/files. Content file names are the numeric
// item ids, so no user-supplied name ever becomes part of a path.
//
// Every public method is safe to call from any thread: one mutex serialises database access.
// Methods throw Fault with a message meant for the caller of the service.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace refsvc {

// A refusal that the service reports to its caller (as a SOAP Fault or an upload refusal).
class Fault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Account {
  int64_t id = 0;
  std::string login;
  std::string password;  // the "md5:" form
  bool banned = false;
  bool active = true;
  int64_t spaceLimit = 0;
  int64_t maxFileSize = 0;
  int64_t topFolder = 0;
};

struct Item {
  int64_t id = 0;
  int64_t account = 0;
  int64_t parent = 0;
  bool directory = false;
  std::string name;
  int64_t size = 0;
  std::string date;  // XML Schema dateTime, UTC
  bool complete = true;
};

struct AccountUpdate {
  std::optional<bool> banned, active;
  std::optional<int64_t> spaceLimit, maxFileSize;
};

// Checks a file or folder name received from a caller; throws Fault naming the problem.
void CheckItemName(const std::string& name);

class Store {
 public:
  explicit Store(const std::filesystem::path& dataDir);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Accounts.
  std::optional<Account> FindAccount(const std::string& login);
  std::optional<Account> GetAccount(int64_t id);
  // Creates the account (with its top folder) or updates it; returns it.
  Account UpsertAccount(const std::string& login, const std::string& md5Password,
                        const AccountUpdate& update);
  bool HasAccounts();
  int64_t UsedSpace(int64_t account);

  // Items. Only complete items are visible to listings.
  std::optional<Item> GetItem(int64_t id);
  std::vector<Item> Children(int64_t account, int64_t parent);
  std::vector<Item> AllFolders(int64_t account);
  std::vector<Item> AllItems(int64_t account);
  // Name comparison ignores ASCII letter case, like the client's own duplicate checks. Files may
  // share a name (an upload never replaces a stored file); the newest complete one is found.
  std::optional<Item> FindChild(int64_t account, int64_t parent, const std::string& name,
                                std::optional<bool> directory, bool includeIncomplete = false);
  int64_t CreateFolder(int64_t account, int64_t parent, const std::string& name);
  void Rename(int64_t id, const std::string& name);
  void DeleteTree(int64_t id);  // a file, or a folder with everything below it
  void Move(int64_t id, int64_t newParent);
  int64_t CopyTree(int64_t id, int64_t newParent);
  int64_t TreeSize(int64_t id);
  bool IsInside(int64_t id, int64_t ancestor);  // id == ancestor or below it

  // Uploads.
  int64_t StartFile(int64_t account, int64_t parent, const std::string& name, int64_t size);
  void AddSegment(int64_t file, int64_t first, int64_t length);
  // End of the received bytes that run on from `offset` through one recorded segment (the
  // segment covering `offset` that reaches furthest), or `offset` when none covers it.
  int64_t ReceivedEnd(int64_t file, int64_t offset);
  // Empty when [0, size) has been received; otherwise the first missing range as text.
  std::string MissingBytes(int64_t file, int64_t size);
  void CompleteFile(int64_t file);
  // Adds a complete file whose content is already at ContentPath(result) once `place` ran.
  int64_t AddCompleteFile(int64_t account, int64_t parent, const std::string& name, int64_t size);

  std::string NewSessionKey(int64_t account, int64_t folder);
  std::optional<std::pair<int64_t, int64_t>> Session(const std::string& key);  // account, folder

  // Adds `folders` folders in a tree below the top folder and `files` small files among them.
  void Populate(int64_t account, int64_t folders, int64_t files);

  std::filesystem::path ContentPath(int64_t id) const;
  const std::filesystem::path& TempDir() const { return tempDir_; }

 private:
  class Stmt;
  Stmt& prepare(const char* sql);
  void exec(const char* sql);
  int64_t insertItem(int64_t account, int64_t parent, bool directory, const std::string& name,
                     int64_t size, bool complete);
  void collectTree(int64_t id, std::vector<Item>& out);
  Item readItem(Stmt& s);
  std::optional<Account> readAccount(Stmt& s);

  std::mutex mu_;
  sqlite3* db_ = nullptr;
  std::map<const char*, Stmt*> stmts_;
  std::filesystem::path filesDir_;
  std::filesystem::path tempDir_;
};

std::string NowDateTime();

}  // namespace refsvc
