#include "upload_list_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "core/event_log.h"
#include "core/file_util.h"
#include "core/paths.h"
#include "core/ports.h"
#include "upload_list.h"
#include "upload_view.h"

namespace zd {
namespace {

std::string ParentFolder(const std::string& file) {
  return std::filesystem::path(file).parent_path().string();
}

}  // namespace

std::string EncodeUploadList(const TItemToUploadArray& items) {
  const int64_t target = items.empty() ? 0 : items[0].TargetFolderId;
  size_t kept = 0;
  for (const auto& e : items) kept += e.Deleted ? 0 : 1;
  std::string out(kept * kItemToUploadSize, '\0');
  auto* p = reinterpret_cast<unsigned char*>(out.data());
  for (const auto& e : items) {
    if (e.Deleted) continue;
    TItemToUpload r = e;
    r.TargetFolderId = target;
    EncodeItemToUpload(r, p);
    p += kItemToUploadSize;
  }
  return out;
}

TItemToUploadArray DecodeUploadList(std::string_view bytes, std::vector<std::string>* notes) {
  auto note = [&](size_t i, const std::string& what) {
    if (notes) notes->push_back("record " + std::to_string(i) + ": " + what);
  };
  const size_t count = bytes.size() / kItemToUploadSize;
  TItemToUploadArray items;
  items.reserve(count);
  std::vector<int32_t> folderLevels;  // Level of folder number n
  for (size_t i = 0; i < count; ++i) {
    TItemToUpload e = DecodeItemToUpload(reinterpret_cast<const unsigned char*>(bytes.data()) +
                                         i * kItemToUploadSize);
    e.Deleted = false;
    if (e.Path.find('\0') != std::string::npos) {
      // Cut at the NUL, the path would name some other file.
      note(i, "path holds a NUL byte; the entry names nothing");
      e.Path.clear();
    }
    const auto folders = static_cast<int32_t>(folderLevels.size());
    if (e.ParentNo != -1 && (e.ParentNo < 0 || e.ParentNo >= folders)) {
      note(i, "parent number " + std::to_string(e.ParentNo) +
                  " names no earlier folder; restored as a top-level entry");
      e.ParentNo = -1;
    }
    const int32_t level = e.ParentNo == -1 ? -1 : folderLevels[e.ParentNo] + 1;
    if (e.Level != level) {
      note(i, "level " + std::to_string(e.Level) + " corrected to " + std::to_string(level));
      e.Level = level;
    }
    if (!e.IsFile) folderLevels.push_back(e.Level);
    items.push_back(std::move(e));
  }
  return items;
}

void UpdateUploadListFile(UploadContext& ctx) {
  try {
    const std::string file = ctx.paths.UploadListFile;
    if (file.empty()) throw std::runtime_error("no user folder is set");
    std::string data;
    {
      auto lock = ctx.state.lock();
      data = EncodeUploadList(ctx.state.arrayTItemToUpload);
    }
    CreateDir(ParentFolder(file));
    WriteFileAtomically(file, data);
  } catch (const std::exception& e) {
    ctx.log.AddToLog(std::string("UpdateUploadListFile: ") + e.what());
  }
}

// Entries neither move nor change count during a process, so only that entry's record differs
// from the file: a folder entry's other bytes go first, the Uploaded byte last, so a crash
// leaves the entry either not done or done with its folder id. User-interface thread.
void SaveEntryProgress(UploadContext& ctx, size_t i) {
  std::string record(kItemToUploadSize, '\0');
  size_t recordNo = 0, records = 0;
  bool isFile;
  {
    auto lock = ctx.state.lock();
    const auto& a = ctx.state.arrayTItemToUpload;
    for (size_t j = 0; j < a.size(); ++j) {
      if (a[j].Deleted) continue;
      if (j < i) ++recordNo;
      ++records;
    }
    TItemToUpload e = a[i];
    isFile = e.IsFile;
    e.Deleted = false;
    e.TargetFolderId = a[0].TargetFolderId;
    EncodeItemToUpload(e, reinterpret_cast<unsigned char*>(record.data()));
  }
  const std::string& file = ctx.paths.UploadListFile;
  int fd = ::open(file.c_str(), O_WRONLY | kOwnFileFlags);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 ||
      static_cast<size_t>(st.st_size) != records * kItemToUploadSize) {
    if (fd >= 0) ::close(fd);
    UpdateUploadListFile(ctx);
    return;
  }
  const off_t at = static_cast<off_t>(recordNo * kItemToUploadSize);
  const char uploaded = record[kItemUploadedOffset];
  record[kItemUploadedOffset] = 0;
  // A file entry changes in its Uploaded byte alone; a folder entry also gets its id first.
  bool ok = true;
  // No flush to disk per file: the page cache outlives a crash of the program, and after a
  // power failure a lost done mark only uploads that file again. A folder entry's id goes
  // before its done mark, so a done folder always has its id.
  if (!isFile)
    ok = ::pwrite(fd, record.data(), record.size(), at) == static_cast<ssize_t>(record.size());
  ok = ok && ::pwrite(fd, &uploaded, 1, at + kItemUploadedOffset) == 1;
  if (!ok) ctx.log.AddToLog("UpdateUploadListFile: " + file + ": " + LastErrorMessage());
  ::close(fd);
}

int GetUploadList(UploadContext& ctx, UploadList& list) {
  int restored = 0;
  try {
    const std::string file = ctx.paths.UploadListFile;
    if (file.empty() || !FileExists(file)) return 0;
    std::vector<std::string> notes;
    TItemToUploadArray items =
        DecodeUploadList(ReadWholeFile(file, kMaxUploadListEntries * kItemToUploadSize), &notes);
    for (const auto& n : notes) ctx.log.AddToLog("GetUploadList: " + n);
    if (items.empty()) return 0;
    ctx.state.UploadUnfinished = true;
    ctx.view.setUploadCaption("Resume");
    restored = static_cast<int>(items.size());
    list.AddItemsToUpload(std::move(items), true);
  } catch (const std::exception& e) {
    ctx.log.AddToLog(std::string("GetUploadList: ") + e.what());
  }
  return restored;
}

void ClearUploadList(UploadContext& ctx) {
  const std::string file = ctx.paths.UploadListFile;
  if (file.empty() || !FileExists(file)) return;
  if (std::remove(file.c_str()) != 0)
    ctx.log.AddToLog("ClearUploadList: cannot delete " + file + ": " + std::strerror(errno));
}

void TSaveUploadListThread::Start(UploadContext& ctx) {
  ctx.ui.post([&ctx] { UpdateUploadListFile(ctx); });
}

}  // namespace zd
