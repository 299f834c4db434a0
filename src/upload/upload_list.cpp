/*
 * Keeps the upload list held in the shared state. Paths from the command line or another process
 * are normalized and checked for kind and length, and folders are expanded recursively into
 * entries that name their parent by folder number. A new batch is looked up on disk first (split
 * over threads when large), then appended under the state lock, and the view rows are rebuilt
 * reusing the kinds just found. Removal marks entries Deleted, extends to everything inside a
 * removed folder, then renumbers ParentNo so folder numbers stay dense in array order. FolderCount
 * is the next folder number to hand out, and every add, removal or clear updates it under the
 * lock.
 */
#include "upload_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "browser/account_state.h"
#include "browser/file_types.h"
#include "browser/size_text.h"
#include "core/event_log.h"
#include "core/ports.h"
#include "quoted_paths.h"
#include "resume_sessions.h"
#include "service/session.h"

namespace zd {
namespace {

// Most refused paths a single warning box names; the log names every one.
constexpr size_t kRefusedShown = 10;

// LookUpEntries stores a Kind as signed char and buildRows casts it back, so both sides depend on
// these values keeping their order.
enum class Kind { Missing, File, Folder, Other };

// stat follows links, so a link to a file reports File with the target's size; size is written
// only for a regular file, so the caller's -1 stays otherwise.
Kind KindOf(const std::string& path, int64_t* size = nullptr) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return Kind::Missing;
  if (S_ISDIR(st.st_mode)) return Kind::Folder;
  if (S_ISREG(st.st_mode)) {
    if (size) *size = st.st_size;
    return Kind::File;
  }
  return Kind::Other;
}

// Looks paths up relative to an open handle of their folder: a run of entries of one folder
// (the usual order of the list) costs one walk of the folder's path instead of one per entry.
class FolderStat {
 public:
  FolderStat() = default;
  FolderStat(const FolderStat&) = delete;
  FolderStat& operator=(const FolderStat&) = delete;
  ~FolderStat() {
    if (fd_ >= 0) ::close(fd_);
  }
  Kind kind(const std::string& path, int64_t* size = nullptr) {
    size_t slash = path.rfind('/');
    // No slash, a parent that is the root (as in "/a") or a trailing slash: the whole path is
    // looked up with plain stat.
    if (slash == std::string::npos || slash == 0 || slash + 1 == path.size())
      return KindOf(path, size);
    std::string_view parent(path.data(), slash);
    // The handle is reopened only when the parent changes: "/d/a", "/d/b", "/e/c" open /d once and
    // /e once.
    if (parent != parent_) {
      if (fd_ >= 0) ::close(fd_);
      parent_.assign(parent);
      // A failed open leaves fd_ at -1 while parent_ is already set, so further entries of that
      // folder fall back to stat without retrying the open.
      fd_ = ::open(parent_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd_ < 0) return KindOf(path, size);
    struct stat st;
    // Flags 0 follow links, the same as KindOf.
    if (::fstatat(fd_, path.c_str() + slash + 1, &st, 0) != 0) return Kind::Missing;
    if (S_ISDIR(st.st_mode)) return Kind::Folder;
    if (!S_ISREG(st.st_mode)) return Kind::Other;
    if (size) *size = st.st_size;
    return Kind::File;
  }

 private:
  std::string parent_;
  int fd_ = -1;
};

// Sizes and kinds of `items`. A large batch (a dropped tree) is split over a few threads:
// the lookups are independent and the kernel's path lookup dominates the time of an add.
void LookUpEntries(const TItemToUploadArray& items, std::vector<int64_t>& sizes,
                   std::vector<signed char>& kinds) {
  // Each range has its own FolderStat and writes only its own indexes of kinds and sizes, so the
  // threads share no handle and no element.
  auto range = [&](size_t from, size_t to) {
    FolderStat folderStat;
    for (size_t i = from; i < to; ++i) {
      int64_t size = -1;
      Kind kind = folderStat.kind(items[i].Path, &size);
      kinds[i] = static_cast<signed char>(kind);
      // Folder entries keep the size the caller put there; a file entry that is no longer a
      // regular file gets -1, shown as "Unknown".
      if (items[i].IsFile) sizes[i] = kind == Kind::File ? size : -1;
    }
  };
  constexpr size_t kPerThread = 8192;
  // 20000 items give 20000 / 8192 = 2 threads, capped by the hardware count and 4; a hardware
  // count of 0 yields 0 and the single-thread path.
  const size_t threads =
      std::min<size_t>({items.size() / kPerThread, std::thread::hardware_concurrency(), 4});
  if (threads < 2) return range(0, items.size());
  std::vector<std::thread> pool;
  // step rounds up: 20000 items on 2 threads give step 10000, thread 1 takes [10000, 20000) and
  // the caller takes [0, 10000).
  const size_t step = (items.size() + threads - 1) / threads;
  for (size_t t = 1; t < threads; ++t)
    pool.emplace_back(range, t * step, std::min(items.size(), (t + 1) * step));
  range(0, step);
  for (auto& th : pool) th.join();
}

// One pass over a folder: its subfolders and its files, each in byte order of their names.
// Links to folders are not followed; fifos, sockets and devices are left out (reading them
// would block or never end). Throws when the folder cannot be read.
struct DirScan {
  // Bare names, not paths; only subdirs and files are sorted, the skipped lists stay in readdir
  // order.
  std::vector<std::string> subdirs, files;
  std::vector<std::string> skippedLinks, skippedSpecial;
};

DirScan ScanDir(const std::string& dir) {
  DirScan scan;
  DIR* d = ::opendir(dir.c_str());
  if (!d) throw std::runtime_error("cannot read folder " + dir + ": " + std::strerror(errno));
  int fd = ::dirfd(d);
  // readdir returns null both at the end and on error; errno reset before each call tells them
  // apart.
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    const char* name = e->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    unsigned char type = e->d_type;
    bool link = type == DT_LNK;
    // Some file systems leave d_type unknown; the entry is then checked without following links,
    // and if that fails it ends in skippedSpecial.
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        link = S_ISLNK(st.st_mode);
        // Fifos, sockets and devices become DT_UNKNOWN here and fall to skippedSpecial below.
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
      }
    }
    if (link) {
      struct stat st;
      // The link is followed now to learn what it points at.
      bool resolved = ::fstatat(fd, name, &st, 0) == 0;
      if (resolved && S_ISDIR(st.st_mode))
        scan.skippedLinks.emplace_back(name);
      else if (resolved && !S_ISREG(st.st_mode))
        scan.skippedSpecial.emplace_back(name);
      else
        scan.files.emplace_back(name);  // a link to a file, or a dangling one (shown without size)
    } else if (type == DT_DIR) {
      scan.subdirs.emplace_back(name);
    } else if (type == DT_REG) {
      scan.files.emplace_back(name);
    } else {
      scan.skippedSpecial.emplace_back(name);
    }
    errno = 0;
  }
  // errno is read before closedir, which may set it again.
  int err = errno;
  ::closedir(d);
  if (err != 0) throw std::runtime_error("cannot read folder " + dir + ": " + std::strerror(err));
  std::sort(scan.subdirs.begin(), scan.subdirs.end());
  std::sort(scan.files.begin(), scan.files.end());
  return scan;
}

// An absolute, lexically normal path without a trailing delimiter (the root stays "/").
std::string NormalPath(const std::string& p) {
  namespace fs = std::filesystem;
  fs::path path(p);
  std::error_code ec;
  // A relative path is taken from the current folder: "a/../b/" with current folder /home/u gives
  // "/home/u/b".
  if (path.is_relative()) path = fs::current_path(ec) / path;
  std::string s = path.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::string_view LastComponent(std::string_view path) {
  size_t slash = path.find_last_of('/');
  // The root "/" stays "/"; "/d/name" gives "name".
  if (slash == std::string::npos || path.size() == 1) return path;
  return path.substr(slash + 1);
}

std::string WithDelimiter(const std::string& dir) {
  // An empty string becomes "/".
  return !dir.empty() && dir.back() == '/' ? dir : dir + "/";
}

TItemToUpload Entry(const std::string& path, int32_t parentNo, int32_t level, bool isFile) {
  TItemToUpload e;
  e.Path = path;
  e.ParentNo = parentNo;
  e.Level = level;
  e.IsFile = isFile;
  return e;
}

}  // namespace

// resume may be null; DeleteItem and tbClearAllClick then skip the guard.
UploadList::UploadList(UploadContext& ctx, ResumeSessions* resume) : ctx_(ctx), resume_(resume) {}

int64_t UploadList::GetFileSizeByName(const std::string& path) {
  int64_t size = -1;
  // -1 for a missing path, a folder or a special file.
  return KindOf(path, &size) == Kind::File ? size : -1;
}

void UploadList::GetSubDirs(const std::string& dir, std::vector<std::string>& list) {
  try {
    DirScan scan = ScanDir(dir);
    // Names are appended directly, so dir must end with "/".
    for (const auto& name : scan.subdirs) list.push_back(dir + name);
    for (const auto& name : scan.skippedLinks)
      ctx_.log.AddToLog("GetSubDirs: folder link not followed: " + dir + name);
  } catch (const std::exception& e) {
    ctx_.log.AddToLog(std::string("GetSubDirs: ") + e.what());
  }
}

void UploadList::refuse(const std::string& path, std::vector<std::string>& refused) {
  // AddPathsToUpload shows the text after the first ": ", so this message must keep that separator
  // just before the path.
  refused.push_back("path longer than 255 bytes, not added: " + path);
}

void UploadList::expand(const std::string& dir, int32_t parentNo, int32_t level,
                        TItemToUploadArray& out, std::vector<std::string>& refused) {
  DirScan scan;
  // An unreadable folder is logged and adds nothing; its own entry is already in out.
  try {
    scan = ScanDir(dir);
  } catch (const std::exception& e) {
    ctx_.log.AddToLog(std::string("GetAllFiles: ") + e.what());
    return;
  }
  for (const auto& name : scan.skippedLinks)
    ctx_.log.AddToLog("GetSubDirs: folder link not followed: " + dir + name);
  for (const auto& name : scan.skippedSpecial)
    ctx_.log.AddToLog("GetAllFiles: not a regular file, left out: " + dir + name);
  for (const auto& name : scan.subdirs) {
    std::string path = dir + name;
    // A refused folder takes no number and its contents are not scanned.
    if (path.size() > kMaxStoredPathBytes) {
      refuse(path, refused);  // its contents are longer still
      continue;
    }
    int32_t number;
    {
      // Numbers are handed out in the order folder entries are appended, so a folder's number
      // equals the count of folder entries before it, which DeleteItem rebuilds as oldNumbers.
      auto lock = ctx_.state.lock();
      number = ctx_.state.FolderCount++;
    }
    // The folder entry goes before its contents, so parents precede children; DeleteItem's single
    // forward pass needs that.
    out.push_back(Entry(path, parentNo, level, false));
    expand(path + "/", number, level + 1, out, refused);
  }
  // Files come after every subfolder and its expansion.
  for (const auto& name : scan.files) {
    std::string path = dir + name;
    if (path.size() > kMaxStoredPathBytes)
      refuse(path, refused);
    else
      out.push_back(Entry(path, parentNo, level, true));
  }
}

TItemToUploadArray UploadList::GetAllFiles(const std::string& dir, int32_t parentNo,
                                           int32_t level) {
  TItemToUploadArray out;
  std::vector<std::string> refused;
  // The delimiter lets expand append names directly.
  expand(WithDelimiter(dir), parentNo, level, out, refused);
  for (const auto& r : refused) ctx_.log.AddToLog("GetAllFiles: " + r);
  // refused_ is set only while AddPathsToUpload runs; a direct call only logs its refusals.
  if (refused_) refused_->insert(refused_->end(), refused.begin(), refused.end());
  return out;
}

AddPathsResult UploadList::AddPathsToUpload(const std::vector<std::string>& paths) {
  AddPathsResult result;
  // In upload mode nothing is added or shown, and added stays 0.
  if (ctx_.state.ListInUploadMode) return result;
  TItemToUploadArray batch;
  std::vector<std::string> refused;
  refused_ = &refused;  // GetAllFiles reports its refusals here while this call runs
  // The guard clears refused_ on every exit, an exception from NormalPath or GetAllFiles included,
  // so it never points at a dead local.
  struct Reset {
    std::vector<std::string>*& slot;
    ~Reset() { slot = nullptr; }
  } reset{refused_};
  for (const auto& raw : paths) {
    if (raw.empty()) continue;
    std::string path = NormalPath(raw);
    Kind kind = KindOf(path);
    // Missing paths and special files are dropped without a message.
    if (kind != Kind::File && kind != Kind::Folder) continue;
    if (path.size() > kMaxStoredPathBytes) {
      std::string message = "path longer than 255 bytes, not added: " + path;
      ctx_.log.AddToLog("AddPathsToUpload: " + message);
      refused.push_back(message);
      continue;
    }
    if (kind == Kind::File) {
      // Top-level entries have ParentNo -1 and Level -1, which buildRows indents by 0 spaces.
      batch.push_back(Entry(path, -1, -1, true));
      continue;
    }
    int32_t number;
    {
      auto lock = ctx_.state.lock();
      number = ctx_.state.FolderCount++;
    }
    batch.push_back(Entry(path, -1, -1, false));
    // The folder's contents start at level 0 (4 spaces of indent) under its new number.
    TItemToUploadArray contents = GetAllFiles(path, number, 0);
    batch.insert(batch.end(), std::make_move_iterator(contents.begin()),
                 std::make_move_iterator(contents.end()));
  }
  // Counts folder entries and their contents: a folder holding 3 files adds 4.
  result.added = static_cast<int>(batch.size());
  if (!batch.empty()) AddItemsToUpload(std::move(batch));
  result.refused = std::move(refused);
  if (!result.refused.empty()) {
    std::string text =
        "These paths are longer than 255 bytes and cannot be added to the upload list:";
    for (size_t i = 0; i < result.refused.size() && i < kRefusedShown; ++i)
      text += "\n" + result.refused[i].substr(result.refused[i].find(": ") + 2);
    if (result.refused.size() > kRefusedShown)
      text += "\n... and " + std::to_string(result.refused.size() - kRefusedShown) + " more";
    ctx_.dialogs.show("Path too long", text, DialogIcon::Warning, DialogButtons::Ok);
  }
  return result;
}

void UploadList::AddItemsToUpload(const TItemToUploadArray& items, bool restored) {
  // Copies the batch and hands the copy to the overload that moves it.
  AddItemsToUpload(TItemToUploadArray(items), restored);
}

void UploadList::AddItemsToUpload(TItemToUploadArray&& items, bool restored) {
  // One look at the disk per entry: the size of a file and the kind its row shows.
  std::vector<int64_t> sizes(items.size(), 0);
  std::vector<signed char> kinds(items.size());
  // The disk lookups run before the lock is taken, so the state is not held during them.
  LookUpEntries(items, sizes, kinds);
  bool empty;
  size_t first;
  {
    auto lock = ctx_.state.lock();
    auto& list = ctx_.state.arrayTItemToUpload;
    // The batch starts at this index; fill reuses its kinds from here on.
    first = list.size();
    list.reserve(list.size() + items.size());
    for (size_t i = 0; i < items.size(); ++i) {
      TItemToUpload& e = items[i];
      e.Deleted = false;
      e.Size = sizes[i];
      // A restored list brings its own folder numbers and is counted here; a new add already
      // counted its folders as it numbered them.
      if (restored && !e.IsFile) ++ctx_.state.FolderCount;
      list.push_back(std::move(e));
    }
    empty = list.empty();
  }
  // buildRows takes the lock itself, so fill runs after the block above ends.
  fill(first, kinds);
  if (!empty) {
    ctx_.view.setListCommandsEnabled(true, true);
    ctx_.view.setUnavailableVisible(!ctx_.session.UploadAllowed);
    ctx_.view.showList();
  }
}

std::vector<UploadRow> UploadList::BuildRows(int64_t* totalSize) const {
  // SIZE_MAX means no entry is known; every kind is looked up.
  return buildRows(totalSize, SIZE_MAX, {});
}

std::vector<UploadRow> UploadList::buildRows(int64_t* totalSize, size_t knownFrom,
                                             const std::vector<signed char>& knownKinds) const {
  std::vector<UploadRow> rows;
  int64_t total = 0;
  FolderStat folderStat;
  auto lock = ctx_.state.lock();
  const auto& list = ctx_.state.arrayTItemToUpload;
  rows.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    const TItemToUpload& e = list[i];
    if (e.Deleted) continue;
    UploadRow row;
    std::string_view name = LastComponent(e.Path);
    // Level -1 indents 0 spaces, level 0 gives 4, level 2 gives 12.
    const size_t indent = static_cast<size_t>(std::max(0, e.Level + 1)) * 4;
    row.Caption.reserve(indent + name.size());
    row.Caption.assign(indent, ' ');
    row.Caption += name;
    // Only indexes in [knownFrom, knownFrom + knownKinds.size()) reuse a kind; others are looked
    // up while the lock is held.
    Kind kind = i >= knownFrom && i - knownFrom < knownKinds.size()
                    ? static_cast<Kind>(knownKinds[i - knownFrom])
                    : folderStat.kind(e.Path);
    switch (kind) {
      case Kind::File: {
        std::string ext = ExtractFileExt(name);
        row.CaptionIcon = FindImageByExt(ext);
        // -1 marks a file that was not regular at add time; only known sizes are summed.
        if (e.Size == -1) {
          row.SizeText = "Unknown";
        } else {
          row.SizeText = SizeWithComma(e.Size);
          total += e.Size;
        }
        row.TypeText = FindTypeByExt(ext);
        break;
      }
      case Kind::Folder:
        row.CaptionIcon = kImageFolder;
        row.TypeText = "Folder";
        break;
      // Missing or special paths get a row without icon, size or type.
      default:
        break;
    }
    row.State = IdleState(e.Uploaded);
    row.Level = e.Level;
    // The array index, not the row number: removed entries leave gaps, and DeleteItem takes these
    // indexes.
    row.Index = static_cast<int32_t>(i);
    rows.push_back(std::move(row));
  }
  if (totalSize) *totalSize = total;
  return rows;
}

void UploadList::FillUploadList() { fill(SIZE_MAX, {}); }

void UploadList::fill(size_t knownFrom, const std::vector<signed char>& knownKinds) {
  int64_t total = 0;
  std::vector<UploadRow> rows = buildRows(&total, knownFrom, knownKinds);
  {
    auto lock = ctx_.state.lock();
    ctx_.state.TotalSize = total;
  }
  ctx_.view.setRows(rows);
  showTotalSize(total);
}

void UploadList::showTotalSize(int64_t total) {
  // The second flag is set when total reaches free space; equal counts as too large.
  ctx_.view.setTotalSize(total, !(total < ctx_.limits.FreeSpace.load()));
}

bool UploadList::DeleteItem(const std::vector<int32_t>& entryIndexes) {
  if (ctx_.state.ListInUploadMode) return false;
  if (resume_ && !resume_->ConfirmCancelResume()) return false;
  std::vector<int32_t> oldNumbers;
  bool removedAny = false;
  bool anyLeft = false;
  {
    auto lock = ctx_.state.lock();
    auto& list = ctx_.state.arrayTItemToUpload;
    const int32_t n = static_cast<int32_t>(list.size());
    // Live folders numbered in array order: live entries folder, file, folder, folder give 0, -1,
    // 1, 2; removed entries keep -1.
    oldNumbers.assign(list.size(), -1);
    int32_t next = 0;
    for (int32_t i = 0; i < n; ++i)
      if (!list[i].Deleted && !list[i].IsFile) oldNumbers[i] = next++;
    std::vector<bool> selected(list.size(), false);
    // Indexes out of range or already removed are ignored; duplicates are harmless.
    for (int32_t idx : entryIndexes)
      if (idx >= 0 && idx < n && !list[idx].Deleted) selected[idx] = true;
    // Whatever lies inside a removed folder goes with it: an entry whose folder is gone
    // would name a folder number that no longer exists. Parents precede their contents.
    std::vector<bool> removedFolder(static_cast<size_t>(next), false);
    for (int32_t i = 0; i < n; ++i) {
      TItemToUpload& e = list[i];
      if (e.Deleted) continue;
      // One pass suffices because parents precede contents: a nested folder removed through its
      // parent marks its own number, so its contents go too.
      bool insideRemoved = e.ParentNo >= 0 && e.ParentNo < next && removedFolder[e.ParentNo];
      if (!selected[i] && !insideRemoved) continue;
      e.Deleted = true;
      removedAny = true;
      if (oldNumbers[i] >= 0) removedFolder[oldNumbers[i]] = true;
    }
    for (const auto& e : list) anyLeft = anyLeft || !e.Deleted;
  }
  if (!removedAny) return false;
  // Entries removed in earlier calls have -1 in oldNumbers, so only this call's folders count as
  // removed.
  RenumberFolders(oldNumbers);
  FillUploadList();
  // With nothing left the array is cleared, dropping the Deleted entries too.
  if (!anyLeft) afterEmptied();
  return true;
}

void UploadList::RenumberFolders(const std::vector<int32_t>& oldNumbers) {
  auto lock = ctx_.state.lock();
  auto& list = ctx_.state.arrayTItemToUpload;
  // Ascending because oldNumbers grow with the array index.
  std::vector<int32_t> removed;  // old numbers of the folders removed in this step, ascending
  for (size_t i = 0; i < list.size() && i < oldNumbers.size(); ++i)
    if (list[i].Deleted && oldNumbers[i] >= 0) removed.push_back(oldNumbers[i]);
  int32_t folders = 0;
  for (auto& e : list) {
    if (e.Deleted) continue;
    if (!e.IsFile) ++folders;
    if (e.ParentNo < 0) continue;
    // ParentNo drops by the number of removed folders with a smaller number: removed {1} makes
    // ParentNo 2 into 1 and leaves 0 alone.
    auto below = std::lower_bound(removed.begin(), removed.end(), e.ParentNo) - removed.begin();
    e.ParentNo -= static_cast<int32_t>(below);
  }
  // FolderCount becomes the live folder count, so the next add continues the dense numbering.
  ctx_.state.FolderCount = folders;
}

bool UploadList::tbClearAllClick() {
  if (ctx_.state.ListInUploadMode) return false;
  if (resume_ && !resume_->ConfirmCancelResume()) return false;
  // No entry is marked; the whole array is cleared.
  afterEmptied();
  return true;
}

void UploadList::afterEmptied() {
  {
    auto lock = ctx_.state.lock();
    ctx_.state.TotalSize = 0;
    ctx_.state.FolderCount = 0;
    ctx_.state.arrayTItemToUpload.clear();
  }
  ctx_.view.setTotalSize(0, false);
  ctx_.view.setRows({});
  ctx_.view.setListCommandsEnabled(false, false);
  ctx_.view.setUnavailableVisible(false);
}

void UploadList::setClearAfterUpload(bool value) {
  // Written without taking the state lock.
  ctx_.state.ClearAfterUpload = value;
  ctx_.view.setClearAfterUploadChecked(value);
}

bool UploadList::WMCopyData(std::string_view text) {
  if (ctx_.state.ListInUploadMode) {
    ctx_.dialogs.show("Cannot add items",
                      "You cannot add files or folders when upload process is already running.",
                      DialogIcon::Information, DialogButtons::Ok);
    return false;
  }
  try {
    // Parse or add errors are only logged; the text still counts as accepted.
    AddPathsToUpload(ParseQuotedPaths(text));
  } catch (const std::exception& e) {
    ctx_.log.AddToLog(std::string("WMCopyData: ") + e.what());
  }
  return true;
}

void UploadList::AddCommandLineFiles(const std::vector<std::string>& args) {
  // An empty argument list makes no call.
  if (!args.empty()) AddPathsToUpload(args);
}

}  // namespace zd
