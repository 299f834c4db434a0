#pragma once
// Whole-file helpers. Errors are thrown as std::runtime_error with a message naming the file.
#include <fcntl.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace zd {

enum class Durability {
  // fsync before the rename: the new content survives a power failure too.
  Durable,
  // No fsync: a crash of the program leaves the old or the new file; a power failure may lose
  // the latest change (the kernel commits a rename-over with its data, but not at once). For
  // progress marks written many times a second, where the last one or two may be lost.
  ProgramCrashSafe,
};

// Replaces `path` with `data`: a temporary file in the same folder is written and renamed over
// `path`, so a crash leaves the old or the new file, never a torn one.
void WriteFileAtomically(const std::string& path, std::string_view data,
                         Durability durability = Durability::Durable);

// Reads the whole file. Throws when it cannot be opened or read, or when it is larger than
// `maxBytes` (then nothing is read: a huge or sparse file costs no memory).
std::string ReadWholeFile(const std::string& path, size_t maxBytes = SIZE_MAX);
// Reads at most the first `maxBytes` bytes of the file. Throws when it cannot be opened or read.
std::string ReadFileHead(const std::string& path, size_t maxBytes);

// The program's own files are opened with this among the flags: a symlink put in place of
// one of them must not make the program read or overwrite the file it points to.
inline constexpr int kOwnFileFlags = O_NOFOLLOW | O_CLOEXEC;
// New files of the program are the user's alone: they may hold the password form.
inline constexpr unsigned kOwnFileMode = 0600;

bool FileExists(const std::string& path);  // a regular file
bool PathExists(const std::string& path);  // anything at all
bool DirectoryExists(const std::string& path);
// Creates one folder level; returns true when it exists afterwards. Never throws.
bool CreateDir(const std::string& path);
// Creates the data folder with every missing parent: unlike a profile folder that always
// exists, the XDG data home (~/.local/share) may be missing on a new account.
bool CreateDataFolder(const std::string& path);
// Message of the last OS error (strerror(errno)).
std::string LastErrorMessage();

}  // namespace zd
