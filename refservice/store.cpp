/*
 * Keeps the service's accounts, item tree, upload byte ranges and session keys in one SQLite
 * database, and each stored file's bytes in a file named by its item id. Public Store methods lock
 * mu_ and then call prepare, which returns a cached statement that has already been reset. Private
 * helpers such as insertItem, collectTree, readItem and prepare itself expect mu_ to be held
 * already. Changes that touch several rows run inside a Transaction, and content files are
 * created, copied or removed next to those rows. An upload goes through StartFile, then AddSegment
 * for each received range, then MissingBytes to check coverage, then CompleteFile to publish the
 * file.
 */
#include "store.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <random>

namespace refsvc {

namespace fs = std::filesystem;

// Formats the current UTC time as YYYY-MM-DDThh:mm:ss.mmmZ. time_t holds whole seconds only, so
// the milliseconds come from the epoch milliseconds modulo 1000.
std::string NowDateTime() {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
  return buf;
}

// Checks in a fixed order, so the first broken rule names the fault: empty, longer than 255 bytes,
// exactly . or .., then a scan of single bytes, then a scan of UTF-8 sequences.
void CheckItemName(const std::string& name) {
  if (name.empty()) throw Fault("Name is empty");
  if (name.size() > 255) throw Fault("Name is longer than 255 bytes");
  if (name == "." || name == "..") throw Fault("Name '" + name + "' is not allowed");
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    // NUL is also below 0x20, so this test must come before the control-character test for a NUL
    // to get its own message.
    if (c == 0) throw Fault("Name contains a NUL byte");
    if (c < 0x20 || c == 0x7f) throw Fault("Name contains a control character");
    if (c == '/' || c == '\\') throw Fault("Name '" + name + "' contains a path separator");
  }
  // Well-formed UTF-8 only: the name travels back in XML answers.
  for (size_t i = 0; i < name.size();) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    // Sequence length read from the lead byte: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives
    // 3 and 11110xxx gives 4. A stray continuation byte, or any byte from 0xF8 up, gives 0. For a
    // lead byte of 0xE2, n is 3, and each of the next two bytes must match 10xxxxxx.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // A sequence cut short by the end of the name fails here, before any continuation byte past
    // the end is read.
    if (n == 0 || i + n > name.size()) throw Fault("Name is not valid UTF-8");
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(name[i + k]) >> 6) != 2) throw Fault("Name is not valid UTF-8");
    i += n;
  }
}

// A prepared statement that is reset after each use; owned by the Store.
class Store::Stmt {
 public:
  // Prepared once with the persistent hint and kept until the Store is destroyed. SQL that does
  // not compile throws, with the SQL text in the message.
  Stmt(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s_, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("SQL prepare failed: ") + sqlite3_errmsg(db) + " in " + sql);
  }
  ~Stmt() { sqlite3_finalize(s_); }
  Stmt& reset() {
    sqlite3_reset(s_);
    // Clearing the bindings sets every parameter back to NULL, so no value bound by one caller
    // carries over to the next.
    sqlite3_clear_bindings(s_);
    return *this;
  }
  // bool arguments also resolve to this overload and become 0 or 1; the directory, complete,
  // banned and active flags are stored that way.
  Stmt& bind(int i, int64_t v) {
    sqlite3_bind_int64(s_, i, v);
    return *this;
  }
  Stmt& bind(int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary such as NowDateTime() or
    // std::string(buf) can be passed.
    sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // Returns true while a row is available and false at the end; any other result code throws with
  // the connection's error message.
  bool step() {
    int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw std::runtime_error(std::string("SQL step failed: ") + sqlite3_errmsg(db_));
  }
  // For statements that return no rows: one step, then a reset so the statement does not stay
  // active.
  void run() {
    step();
    sqlite3_reset(s_);
  }
  int64_t i64(int c) { return sqlite3_column_int64(s_, c); }
  bool null(int c) { return sqlite3_column_type(s_, c) == SQLITE_NULL; }
  std::string text(int c) {
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(s_, c));
    // The byte count is read after the text pointer, the order SQLite requires; a NULL column
    // gives an empty string.
    return p ? std::string(p, sqlite3_column_bytes(s_, c)) : std::string();
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* s_ = nullptr;
};

namespace {

// Runs a transaction for the life of the object; rolls back unless commit() was called.
class Transaction {
 public:
  // BEGIN IMMEDIATE takes the write lock at once instead of at the first write.
  explicit Transaction(sqlite3* db) : db_(db) { sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr); }
  // An exception thrown between construction and commit() ends up here and undoes every write made
  // in the transaction.
  ~Transaction() {
    if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  void commit() {
    sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    done_ = true;
  }

 private:
  sqlite3* db_;
  bool done_ = false;
};

}  // namespace

// Creates the data, files and tmp directories, deletes whatever a previous run left in tmp, opens
// or creates the database and adds any missing tables. Seeding the sequence on a fresh database
// makes the first item id 1001.
Store::Store(const fs::path& dataDir) {
  fs::create_directories(dataDir);
  filesDir_ = dataDir / "files";
  tempDir_ = dataDir / "tmp";
  fs::create_directories(filesDir_);
  fs::create_directories(tempDir_);
  for (auto& e : fs::directory_iterator(tempDir_)) fs::remove(e.path());
  const std::string dbPath = (dataDir / "refservice.db").string();
  // NOMUTEX leaves out SQLite's own locking on this connection; mu_ is what keeps two threads from
  // using it at once.
  if (sqlite3_open_v2(dbPath.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK)
    throw std::runtime_error("cannot open database " + dbPath);
  // With WAL, synchronous NORMAL syncs at checkpoints instead of at every commit.
  exec("PRAGMA journal_mode=WAL");
  exec("PRAGMA synchronous=NORMAL");
  // COLLATE NOCASE on login makes both the UNIQUE rule and every login = ? lookup ignore ASCII
  // case, so FindAccount("Alice") finds alice. top_folder stays 0 until UpsertAccount sets it.
  exec(
      "CREATE TABLE IF NOT EXISTS accounts(id INTEGER PRIMARY KEY, login TEXT NOT NULL UNIQUE COLLATE NOCASE,"
      " password TEXT NOT NULL, banned INTEGER NOT NULL, active INTEGER NOT NULL, space_limit INTEGER NOT NULL,"
      " max_file_size INTEGER NOT NULL, top_folder INTEGER NOT NULL DEFAULT 0)");
  exec(
      "CREATE TABLE IF NOT EXISTS items(id INTEGER PRIMARY KEY AUTOINCREMENT, account INTEGER NOT NULL,"
      " parent INTEGER NOT NULL, directory INTEGER NOT NULL, name TEXT NOT NULL, size INTEGER NOT NULL,"
      " date TEXT NOT NULL, complete INTEGER NOT NULL)");
  exec("CREATE INDEX IF NOT EXISTS items_parent ON items(parent)");
  exec("CREATE INDEX IF NOT EXISTS items_account ON items(account, directory)");
  // All three columns form the key, so a range recorded twice is stored as one row, while
  // overlapping ranges that differ are stored as separate rows.
  exec(
      "CREATE TABLE IF NOT EXISTS segments(file INTEGER NOT NULL, first INTEGER NOT NULL, length INTEGER NOT NULL,"
      " PRIMARY KEY(file, first, length)) WITHOUT ROWID");
  exec("CREATE TABLE IF NOT EXISTS sessions(key TEXT PRIMARY KEY, account INTEGER NOT NULL, folder INTEGER NOT NULL)");
  // Ids start high so that they never look like small counters; AUTOINCREMENT never reuses an
  // id, so a cancelled upload's id cannot come back as another file.
  exec("INSERT INTO sqlite_sequence(name, seq) SELECT 'items', 1000 WHERE NOT EXISTS"
       " (SELECT 1 FROM sqlite_sequence WHERE name = 'items')");
}

Store::~Store() {
  // The cached statements are finalized before the close, because sqlite3_close refuses a
  // connection that still has unfinalized statements.
  for (auto& [k, s] : stmts_) delete s;
  sqlite3_close(db_);
}

void Store::exec(const char* sql) {
  char* err = nullptr;
  // Runs SQL that has no parameters and returns no rows. SQLite's message is copied before
  // sqlite3_free releases it.
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "?";
    sqlite3_free(err);
    throw std::runtime_error("SQL failed: " + msg + " in " + sql);
  }
}

// The cache is keyed by pointer, not by text, so callers pass string literals or constants with
// static storage, and the same text used at two places may get two statements. Each statement is
// returned reset, so a caller may leave one unfinished, for example after an early return.
Store::Stmt& Store::prepare(const char* sql) {
  auto it = stmts_.find(sql);
  if (it == stmts_.end()) it = stmts_.emplace(sql, new Stmt(db_, sql)).first;
  return it->second->reset();
}

// Content file names are the numeric id only.
fs::path Store::ContentPath(int64_t id) const { return filesDir_ / std::to_string(id); }

// The column order must match the eight-column SELECT lists used with it: id, account, parent,
// directory, name, size, date, complete.
Item Store::readItem(Stmt& s) {
  Item it;
  it.id = s.i64(0);
  it.account = s.i64(1);
  it.parent = s.i64(2);
  it.directory = s.i64(3) != 0;
  it.name = s.text(4);
  it.size = s.i64(5);
  it.date = s.text(6);
  it.complete = s.i64(7) != 0;
  return it;
}

namespace {
constexpr const char* kAccountByLogin =
    "SELECT id, login, password, banned, active, space_limit, max_file_size, top_folder FROM accounts WHERE login = ?";
constexpr const char* kAccountById =
    "SELECT id, login, password, banned, active, space_limit, max_file_size, top_folder FROM accounts WHERE id = ?";
}  // namespace

std::optional<Account> Store::FindAccount(const std::string& login) {
  std::lock_guard lk(mu_);
  auto& s = prepare(kAccountByLogin);
  s.bind(1, login);
  return readAccount(s);
}

std::optional<Account> Store::GetAccount(int64_t id) {
  std::lock_guard lk(mu_);
  auto& s = prepare(kAccountById);
  s.bind(1, id);
  return readAccount(s);
}

// Reads at most one row. On a hit the statement is reset; when there is no row it is left for the
// next prepare to reset.
std::optional<Account> Store::readAccount(Stmt& s) {
  if (!s.step()) return std::nullopt;
  Account a;
  a.id = s.i64(0);
  a.login = s.text(1);
  a.password = s.text(2);
  a.banned = s.i64(3) != 0;
  a.active = s.i64(4) != 0;
  a.spaceLimit = s.i64(5);
  a.maxFileSize = s.i64(6);
  a.topFolder = s.i64(7);
  s.reset();
  return a;
}

bool Store::HasAccounts() {
  std::lock_guard lk(mu_);
  auto& s = prepare("SELECT COUNT(*) FROM accounts");
  s.step();
  bool any = s.i64(0) > 0;
  s.reset();
  return any;
}

// mu_ is held only inside the block, because FindAccount at the end locks it again and a
// std::mutex cannot be locked twice by one thread. An existing account always gets the new
// password, and only the fields set in u change. A new account fills unset fields with: not
// banned, active, 10 << 30 bytes of space and 2 << 30 bytes per file.
Account Store::UpsertAccount(const std::string& login, const std::string& md5Password,
                             const AccountUpdate& u) {
  {
    std::lock_guard lk(mu_);
    Transaction tx(db_);
    auto& f = prepare("SELECT id FROM accounts WHERE login = ?");
    f.bind(1, login);
    if (f.step()) {
      int64_t id = f.i64(0);
      f.reset();
      prepare("UPDATE accounts SET password = ? WHERE id = ?").bind(1, md5Password).bind(2, id).run();
      if (u.banned) prepare("UPDATE accounts SET banned = ? WHERE id = ?").bind(1, *u.banned).bind(2, id).run();
      if (u.active) prepare("UPDATE accounts SET active = ? WHERE id = ?").bind(1, *u.active).bind(2, id).run();
      if (u.spaceLimit)
        prepare("UPDATE accounts SET space_limit = ? WHERE id = ?").bind(1, *u.spaceLimit).bind(2, id).run();
      if (u.maxFileSize)
        prepare("UPDATE accounts SET max_file_size = ? WHERE id = ?").bind(1, *u.maxFileSize).bind(2, id).run();
    } else {
      f.reset();
      prepare(
          "INSERT INTO accounts(login, password, banned, active, space_limit, max_file_size) VALUES(?,?,?,?,?,?)")
          .bind(1, login)
          .bind(2, md5Password)
          .bind(3, u.banned.value_or(false))
          .bind(4, u.active.value_or(true))
          .bind(5, u.spaceLimit.value_or(int64_t{10} << 30))
          .bind(6, u.maxFileSize.value_or(int64_t{2} << 30))
          .run();
      // The top folder gets parent -1, the value where IsInside stops climbing; its id is then
      // written back into top_folder.
      int64_t id = sqlite3_last_insert_rowid(db_);
      int64_t top = insertItem(id, -1, true, "My Drennix", 0, true);
      prepare("UPDATE accounts SET top_folder = ? WHERE id = ?").bind(1, top).bind(2, id).run();
    }
    tx.commit();
  }
  return *FindAccount(login);
}

// Sums complete and incomplete files alike, so an upload counts with its declared size from
// StartFile on. With no rows, COALESCE gives 0.
int64_t Store::UsedSpace(int64_t account) {
  std::lock_guard lk(mu_);
  auto& s = prepare("SELECT COALESCE(SUM(size), 0) FROM items WHERE account = ? AND directory = 0");
  s.bind(1, account);
  s.step();
  int64_t v = s.i64(0);
  s.reset();
  return v;
}

// Callers hold mu_. Stamps the row with the current time and returns the new id.
int64_t Store::insertItem(int64_t account, int64_t parent, bool directory, const std::string& name,
                          int64_t size, bool complete) {
  prepare("INSERT INTO items(account, parent, directory, name, size, date, complete) VALUES(?,?,?,?,?,?,?)")
      .bind(1, account)
      .bind(2, parent)
      .bind(3, directory)
      .bind(4, name)
      .bind(5, size)
      .bind(6, NowDateTime())
      .bind(7, complete)
      .run();
  return sqlite3_last_insert_rowid(db_);
}

std::optional<Item> Store::GetItem(int64_t id) {
  std::lock_guard lk(mu_);
  auto& s = prepare("SELECT id, account, parent, directory, name, size, date, complete FROM items WHERE id = ?");
  s.bind(1, id);
  if (!s.step()) return std::nullopt;
  Item it = readItem(s);
  s.reset();
  return it;
}

// Returns complete items only: folders first (directory DESC), then names in SQLite's default byte
// order.
std::vector<Item> Store::Children(int64_t account, int64_t parent) {
  std::lock_guard lk(mu_);
  std::vector<Item> out;
  auto& s = prepare(
      "SELECT id, account, parent, directory, name, size, date, complete FROM items"
      " WHERE parent = ? AND account = ? AND complete = 1 ORDER BY directory DESC, name");
  s.bind(1, parent).bind(2, account);
  while (s.step()) out.push_back(readItem(s));
  return out;
}

std::vector<Item> Store::AllFolders(int64_t account) {
  std::lock_guard lk(mu_);
  std::vector<Item> out;
  auto& s = prepare(
      "SELECT id, account, parent, directory, name, size, date, complete FROM items"
      " WHERE account = ? AND directory = 1 ORDER BY id");
  s.bind(1, account);
  while (s.step()) out.push_back(readItem(s));
  return out;
}

// Returns complete files and folders of the account in id order; unfinished uploads are left out.
std::vector<Item> Store::AllItems(int64_t account) {
  std::lock_guard lk(mu_);
  std::vector<Item> out;
  auto& s = prepare(
      "SELECT id, account, parent, directory, name, size, date, complete FROM items"
      " WHERE account = ? AND complete = 1 ORDER BY id");
  s.bind(1, account);
  while (s.step()) out.push_back(readItem(s));
  return out;
}

std::optional<Item> Store::FindChild(int64_t account, int64_t parent, const std::string& name,
                                     std::optional<bool> directory, bool includeIncomplete) {
  std::lock_guard lk(mu_);
  auto& s = prepare(
      "SELECT id, account, parent, directory, name, size, date, complete FROM items"
      " WHERE parent = ? AND account = ? AND (complete = 1 OR ? = 1) AND name = ? COLLATE NOCASE"
      " AND (? < 0 OR directory = ?) ORDER BY complete DESC, id DESC LIMIT 1");
  // d is -1 for either kind, 1 for folders only and 0 for files only. -1 makes ? < 0 true, so the
  // directory test is skipped. A true includeIncomplete binds 1, which makes 1 = 1 hold. Among
  // several matches, a complete one wins first, then the highest id.
  int64_t d = directory ? (*directory ? 1 : 0) : -1;
  s.bind(1, parent).bind(2, account).bind(3, int64_t{includeIncomplete}).bind(4, name).bind(5, d).bind(6, d);
  if (!s.step()) return std::nullopt;
  Item it = readItem(s);
  s.reset();
  return it;
}

int64_t Store::CreateFolder(int64_t account, int64_t parent, const std::string& name) {
  std::lock_guard lk(mu_);
  return insertItem(account, parent, true, name, 0, true);
}

// Writes the name as given; no name or tree check is made here.
void Store::Rename(int64_t id, const std::string& name) {
  std::lock_guard lk(mu_);
  prepare("UPDATE items SET name = ? WHERE id = ?").bind(1, name).bind(2, id).run();
}

// Callers hold mu_. Puts the root first, then walks a stack of folders; a folder is pushed only
// after it has been appended, so every item follows its parent. Example: top 1001 holding folder
// 1002, which holds file 1003, gives 1001, 1002, 1003. Incomplete uploads are included. An unknown
// id leaves out unchanged.
void Store::collectTree(int64_t id, std::vector<Item>& out) {
  std::vector<int64_t> todo{id};
  {
    auto& s = prepare("SELECT id, account, parent, directory, name, size, date, complete FROM items WHERE id = ?");
    s.bind(1, id);
    if (!s.step()) return;
    out.push_back(readItem(s));
    s.reset();
  }
  while (!todo.empty()) {
    int64_t cur = todo.back();
    todo.pop_back();
    auto& s = prepare("SELECT id, account, parent, directory, name, size, date, complete FROM items WHERE parent = ?");
    s.bind(1, cur);
    while (s.step()) {
      Item it = readItem(s);
      if (it.directory) todo.push_back(it.id);
      out.push_back(std::move(it));
    }
  }
}

// Rows and their segment records are deleted in one transaction. Content files are removed after
// the lock is released, removal errors are dropped into ec, and folders have no content file.
void Store::DeleteTree(int64_t id) {
  std::vector<Item> items;
  {
    std::lock_guard lk(mu_);
    collectTree(id, items);
    Transaction tx(db_);
    for (auto& it : items) {
      prepare("DELETE FROM items WHERE id = ?").bind(1, it.id).run();
      prepare("DELETE FROM segments WHERE file = ?").bind(1, it.id).run();
    }
    tx.commit();
  }
  for (auto& it : items) {
    std::error_code ec;
    if (!it.directory) fs::remove(ContentPath(it.id), ec);
  }
}

void Store::Move(int64_t id, int64_t newParent) {
  std::lock_guard lk(mu_);
  prepare("UPDATE items SET parent = ? WHERE id = ?").bind(1, newParent).bind(2, id).run();
}

// Counts every file below id, including unfinished uploads at their declared size; an unknown id
// gives 0.
int64_t Store::TreeSize(int64_t id) {
  std::lock_guard lk(mu_);
  std::vector<Item> items;
  collectTree(id, items);
  int64_t total = 0;
  for (auto& it : items)
    if (!it.directory) total += it.size;
  return total;
}

// Climbs parent links from id until reaching the -1 above a top folder. For file 1005 in folder
// 1003 under top 1001, IsInside(1005, 1001) visits 1005, then 1003, then 1001 and returns true. A
// missing row returns false.
bool Store::IsInside(int64_t id, int64_t ancestor) {
  std::lock_guard lk(mu_);
  for (int64_t cur = id; cur != -1;) {
    if (cur == ancestor) return true;
    auto& s = prepare("SELECT parent FROM items WHERE id = ?");
    s.bind(1, cur);
    if (!s.step()) return false;
    cur = s.i64(0);
    s.reset();
  }
  return false;
}

int64_t Store::CopyTree(int64_t id, int64_t newParent) {
  std::lock_guard lk(mu_);
  std::vector<Item> items;
  collectTree(id, items);
  if (items.empty()) throw Fault("No item " + std::to_string(id));
  std::map<int64_t, int64_t> newIds;  // old id -> new id
  std::vector<std::pair<int64_t, int64_t>> contents;
  Transaction tx(db_);
  // Relies on collectTree's order, so newIds already holds each new parent. Unfinished uploads are
  // skipped and get no copy. Each copy is complete and gets a fresh date.
  for (auto& it : items) {  // parents come before their children
    if (!it.complete) continue;
    int64_t parent = it.id == id ? newParent : newIds.at(it.parent);
    int64_t nid = insertItem(it.account, parent, it.directory, it.name, it.size, true);
    newIds[it.id] = nid;
    if (!it.directory) contents.emplace_back(it.id, nid);
  }
  // Content is copied before the commit; a failed copy throws, and the Transaction's destructor
  // rolls back the new rows.
  for (auto& [from, to] : contents) {
    std::error_code ec;
    if (!fs::copy_file(ContentPath(from), ContentPath(to), fs::copy_options::overwrite_existing, ec))
      throw Fault("Cannot copy the content of file " + std::to_string(from) + ": " + ec.message());
  }
  tx.commit();
  return newIds.at(id);
}

// Inserts the row as incomplete, then uses ftruncate to give the content file its full declared
// length before any byte arrives. If that fails, the row is deleted and Fault is thrown.
int64_t Store::StartFile(int64_t account, int64_t parent, const std::string& name, int64_t size) {
  std::lock_guard lk(mu_);
  int64_t id = insertItem(account, parent, false, name, size, false);
  int fd = ::open(ContentPath(id).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::ftruncate(fd, size) != 0) {
    if (fd >= 0) ::close(fd);
    prepare("DELETE FROM items WHERE id = ?").bind(1, id).run();
    throw Fault("Cannot create the file's storage");
  }
  ::close(fd);
  return id;
}

// A repeat of an already recorded range is ignored by INSERT OR IGNORE.
void Store::AddSegment(int64_t file, int64_t first, int64_t length) {
  std::lock_guard lk(mu_);
  prepare("INSERT OR IGNORE INTO segments(file, first, length) VALUES(?,?,?)")
      .bind(1, file)
      .bind(2, first)
      .bind(3, length)
      .run();
}

// With segments [0,100), [50,300) and [400,500): offset 60 lies inside the first two, so the
// result is 300. Offset 350 lies in none, so 350 comes back. Offset 300 also gives 300, because
// [50,300) must reach beyond the offset to count.
int64_t Store::ReceivedEnd(int64_t file, int64_t offset) {
  std::lock_guard lk(mu_);
  auto& s = prepare(
      "SELECT MAX(first + length) FROM segments WHERE file = ? AND first <= ? AND first + length > ?");
  s.bind(1, file).bind(2, offset).bind(3, offset);
  int64_t end = offset;
  if (s.step() && !s.null(0)) end = s.i64(0);
  s.reset();
  return end;
}

// Merges the segments in order of their first byte until a gap appears. With (0,100), (50,250) and
// (400,100) and size 500, covered goes 100, then 300, then stops at 400, and the result reports
// bytes from 300. Size 0 with no segments gives an empty string.
std::string Store::MissingBytes(int64_t file, int64_t size) {
  std::lock_guard lk(mu_);
  auto& s = prepare("SELECT first, length FROM segments WHERE file = ? ORDER BY first");
  s.bind(1, file);
  int64_t covered = 0;  // [0, covered) received
  while (s.step()) {
    int64_t first = s.i64(0), len = s.i64(1);
    if (first > covered) break;
    covered = std::max(covered, first + len);
  }
  s.reset();
  if (covered >= size) return {};
  return "bytes from " + std::to_string(covered) + " of " + std::to_string(size) + " were not received";
}

// Marks the file complete with a new date and drops its segment records in one transaction;
// listings show it from then on.
void Store::CompleteFile(int64_t file) {
  std::lock_guard lk(mu_);
  Transaction tx(db_);
  prepare("UPDATE items SET complete = 1, date = ? WHERE id = ?").bind(1, NowDateTime()).bind(2, file).run();
  prepare("DELETE FROM segments WHERE file = ?").bind(1, file).run();
  tx.commit();
}

// Inserts only the row; no content file is created or checked here.
int64_t Store::AddCompleteFile(int64_t account, int64_t parent, const std::string& name, int64_t size) {
  std::lock_guard lk(mu_);
  return insertItem(account, parent, false, name, size, true);
}

// The key is 32 hex digits from two 64-bit draws of a per-thread generator, seeded once from
// random_device. Because the generator is thread-local, the key is made before mu_ is taken. A key
// already in sessions makes the insert fail, and step throws.
std::string Store::NewSessionKey(int64_t account, int64_t folder) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  char buf[33];
  std::snprintf(buf, sizeof buf, "%016llx%016llx", static_cast<unsigned long long>(rng()),
                static_cast<unsigned long long>(rng()));
  std::lock_guard lk(mu_);
  prepare("INSERT INTO sessions(key, account, folder) VALUES(?,?,?)").bind(1, std::string(buf)).bind(2, account)
      .bind(3, folder).run();
  return buf;
}

// The pair is the account and the folder stored with the key.
std::optional<std::pair<int64_t, int64_t>> Store::Session(const std::string& key) {
  std::lock_guard lk(mu_);
  auto& s = prepare("SELECT account, folder FROM sessions WHERE key = ?");
  s.bind(1, key);
  if (!s.step()) return std::nullopt;
  std::pair<int64_t, int64_t> r{s.i64(0), s.i64(1)};
  s.reset();
  return r;
}

void Store::Populate(int64_t account, int64_t folders, int64_t files) {
  std::lock_guard lk(mu_);
  auto& a = prepare("SELECT top_folder FROM accounts WHERE id = ?");
  a.bind(1, account);
  if (!a.step()) throw Fault("No such account");
  int64_t top = a.i64(0);
  a.reset();
  Transaction tx(db_);
  // A tree about ten folders wide at each level: folder i goes below folder (i - 1) / 10.
  std::vector<int64_t> ids;
  ids.reserve(folders);
  for (int64_t i = 0; i < folders; ++i) {
    // Folders 0 to 9 go under the top folder. From 10 on, folder i goes under ids[(i - 10) / 10],
    // so folders 10 to 19 land in Folder 1 and 20 to 29 in Folder 2.
    int64_t parent = i < 10 ? top : ids[(i - 10) / 10];
    ids.push_back(insertItem(account, parent, true, "Folder " + std::to_string(i + 1), 0, true));
  }
  std::vector<std::pair<int64_t, std::string>> contents;
  for (int64_t i = 0; i < files; ++i) {
    // Files are spread round robin: file i goes into ids[i % ids.size()], or into the top folder
    // when no folders were made.
    int64_t parent = ids.empty() ? top : ids[i % ids.size()];
    // For i = 0 the body is "file 1\n", 7 bytes, and that length becomes the row's size.
    std::string body = "file " + std::to_string(i + 1) + "\n";
    int64_t id = insertItem(account, parent, false, "file" + std::to_string(i + 1) + ".txt",
                            static_cast<int64_t>(body.size()), true);
    contents.emplace_back(id, std::move(body));
  }
  tx.commit();
  // Content files are written after the commit, still under mu_.
  for (auto& [id, body] : contents) {
    std::ofstream(ContentPath(id), std::ios::binary) << body;
  }
}

}  // namespace refsvc
