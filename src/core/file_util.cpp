/*
 * Wraps POSIX calls for the program's own files: atomic replacement through a temporary file and a
 * rename, bounded reads that either refuse or cut an oversized file, existence checks and folder
 * creation. WriteAll and ReadUpTo retry calls interrupted by a signal and turn any other error
 * into a runtime_error whose message names the path. WriteFileAtomically deletes its temporary
 * file on each failure after the file is created, so a failed replace leaves the old file alone.
 */
#include "core/file_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace zd {

std::string LastErrorMessage() { return std::strerror(errno); }

// Loops because write may store fewer bytes than asked; an interrupted call is retried, any other
// error throws.
static void WriteAll(int fd, const char* p, size_t n, const std::string& path) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("Cannot write " + path + ": " + LastErrorMessage());
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
}

// mkstemp replaces XXXXXX with a unique suffix in the same folder as path, so the rename stays
// within one file system and replaces the file in one step.
void WriteFileAtomically(const std::string& path, std::string_view data, Durability durability) {
  std::string tmpl = path + ".tmp-XXXXXX";
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) throw std::runtime_error("Cannot create " + path + ": " + LastErrorMessage());
  try {
    WriteAll(fd, data.data(), data.size(), path);
    // With ProgramCrashSafe the fsync is skipped and the data may still be only in the page cache
    // at the rename.
    if (durability == Durability::Durable && ::fsync(fd) != 0) throw std::runtime_error("Cannot flush " + path + ": " + LastErrorMessage());
    ::fchmod(fd, kOwnFileMode);
  } catch (...) {
    ::close(fd);
    ::unlink(tmpl.c_str());
    throw;
  }
  ::close(fd);
  // On failure the temporary file is deleted so no stray ".tmp-" file stays beside path.
  if (::rename(tmpl.c_str(), path.c_str()) != 0) {
    std::string msg = LastErrorMessage();
    ::unlink(tmpl.c_str());
    throw std::runtime_error("Cannot replace " + path + ": " + msg);
  }
}

namespace {

// refuseLarger true throws for a file over maxBytes before reading anything; false reads at most
// the first maxBytes bytes.
std::string ReadUpTo(const std::string& path, size_t maxBytes, bool refuseLarger) {
  int fd = ::open(path.c_str(), O_RDONLY | kOwnFileFlags);
  if (fd < 0) throw std::runtime_error("Cannot open " + path + ": " + LastErrorMessage());
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    std::string msg = LastErrorMessage();
    ::close(fd);
    throw std::runtime_error("Cannot read " + path + ": " + msg);
  }
  if (refuseLarger && static_cast<uint64_t>(st.st_size) > maxBytes) {
    ::close(fd);
    throw std::runtime_error(path + " is " + std::to_string(st.st_size) +
                             " bytes, more than the " + std::to_string(maxBytes) +
                             " this file may hold; it is left as it is");
  }
  std::string out;
  // The reservation is capped at maxBytes, so a file reporting a huge or sparse size allocates no
  // more than that.
  out.reserve(std::min<uint64_t>(static_cast<uint64_t>(st.st_size), maxBytes));
  char buf[65536];
  while (out.size() < maxBytes) {
    // Each read asks for at most the room left below maxBytes; for maxBytes 100000 the reads ask
    // for 65536 and then 34464 bytes. A file that grows after fstat is cut at maxBytes.
    ssize_t r = ::read(fd, buf, std::min(sizeof buf, maxBytes - out.size()));
    if (r < 0) {
      if (errno == EINTR) continue;
      std::string msg = LastErrorMessage();
      ::close(fd);
      throw std::runtime_error("Cannot read " + path + ": " + msg);
    }
    if (r == 0) break;
    out.append(buf, static_cast<size_t>(r));
  }
  ::close(fd);
  return out;
}

}  // namespace

std::string ReadWholeFile(const std::string& path, size_t maxBytes) {
  return ReadUpTo(path, maxBytes, true);
}

std::string ReadFileHead(const std::string& path, size_t maxBytes) {
  return ReadUpTo(path, maxBytes, false);
}

bool FileExists(const std::string& path) {
  struct stat st;
  // stat follows symlinks, so a link to a regular file counts; PathExists uses lstat, so even a
  // dangling link counts.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool PathExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool DirectoryExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateDir(const std::string& path) {
  if (DirectoryExists(path)) return true;
  // When mkdir fails because the folder appeared in the meantime, the second check still reports
  // success.
  return ::mkdir(path.c_str(), 0700) == 0 || DirectoryExists(path);
}

bool CreateDataFolder(const std::string& path) {
  if (DirectoryExists(path)) return true;
  auto slash = path.find_last_of('/');
  // Creates the parents first and ignores their result, since the final CreateDir reports whether
  // the whole path exists; a slash at position 0 ends the recursion at the root.
  if (slash != std::string::npos && slash > 0) CreateDataFolder(path.substr(0, slash));
  return CreateDir(path);
}

}  // namespace zd
