/*
 * Computes MD5 digests of memory, streams and files through OpenSSL's EVP interface, and turns a
 * password into its salted "md5:" hex form. Each public function builds its own Md5Context, feeds
 * bytes in with update and reads the 16 bytes with finish, so calls share no state. Stream and
 * file hashing stop at the size measured before reading starts.
 */
#include "service/md5.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace zd {
namespace {

// One running digest. OpenSSL's EVP interface is the non-deprecated way to MD5 in OpenSSL 3.
class Md5Context {
 public:
  Md5Context() : ctx_(EVP_MD_CTX_new()) {
    if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), EVP_md5(), nullptr) != 1)
      throw std::runtime_error("MD5 is not available");
  }
  void update(const void* data, size_t length) {
    // Zero-length input is skipped, so Md5OfBuffer(nullptr, 0) gives the digest of nothing without
    // passing a null pointer to OpenSSL.
    if (length) EVP_DigestUpdate(ctx_.get(), data, length);
  }
  Md5Digest finish() {
    Md5Digest d{};
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx_.get(), d.data(), &len);
    return d;
  }

 private:
  struct Free {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
  };
  std::unique_ptr<EVP_MD_CTX, Free> ctx_;
};

// Large reads keep the digest, not the system calls, the limit on big files.
constexpr size_t kFileChunk = 1 << 20;
constexpr size_t kStreamChunk = 4096;

std::string OpenFailure(const std::string& fileName, int err) {
  return "Cannot open file \"" + fileName + "\". " + std::strerror(err);
}

}  // namespace

Md5Digest Md5OfBuffer(const void* data, size_t length) {
  Md5Context c;
  c.update(data, length);
  return c.finish();
}

Md5Digest Md5OfText(std::string_view text) { return Md5OfBuffer(text.data(), text.size()); }

Md5Digest Md5OfStream(std::istream& stream) {
  // Clears eof or fail flags first, so a stream already read to its end can still report its
  // position; tellg gives -1 when it cannot seek.
  stream.clear();
  const std::istream::pos_type start = stream.tellg();
  if (start == std::istream::pos_type(-1)) throw std::runtime_error("Stream is not seekable");
  stream.seekg(0, std::ios::end);
  const std::streamoff size = stream.tellg();
  stream.seekg(0, std::ios::beg);
  Md5Context c;
  std::vector<char> buf(kStreamChunk);
  std::streamoff total = 0;
  bool failed = !stream;
  // Example: a 10000-byte stream is read as 4096, 4096 and 1808 bytes; a read that brings nothing
  // ends the loop, and only a bad stream counts as a failure.
  while (!failed && total < size) {
    stream.read(buf.data(),
                static_cast<std::streamsize>(std::min<std::streamoff>(kStreamChunk, size - total)));
    const std::streamsize got = stream.gcount();
    if (stream.bad()) failed = true;
    if (got <= 0) break;
    c.update(buf.data(), static_cast<size_t>(got));
    total += got;
  }
  // Clears the flags again before seeking back, since a read that hit the end leaves failbit set
  // and seekg would then fail; this also runs before the error is thrown.
  stream.clear();
  stream.seekg(start);
  if (failed) throw std::runtime_error("Stream read error");
  return c.finish();
}

Md5Digest Md5OfFile(const std::string& fileName) {
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error(OpenFailure(fileName, errno));
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw std::runtime_error(OpenFailure(fileName, errno));
  // A directory opens read-only without error, so it is refused here with the EISDIR message.
  if (S_ISDIR(st.st_mode)) throw std::runtime_error(OpenFailure(fileName, EISDIR));
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  // Only the bytes present at open are hashed: a file that grows meanwhile gives the digest of
  // the size that was registered with the service.
  const off_t size = st.st_size;
  Md5Context c;
  std::unique_ptr<char[]> buf(new char[kFileChunk]);
  off_t total = 0;
  // Example: a 2.5 MiB file is read as 1 MiB, 1 MiB and 0.5 MiB; an interrupted read is retried,
  // and an early end (the file shrank) yields the digest of what was read.
  while (total < size) {
    const size_t want = static_cast<size_t>(std::min<off_t>(kFileChunk, size - total));
    const ssize_t got = ::read(fd, buf.get(), want);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("Read error on file \"" + fileName + "\". " + std::strerror(errno));
    }
    if (got == 0) break;
    c.update(buf.get(), static_cast<size_t>(got));
    total += got;
  }
  return c.finish();
}

std::string Md5ToHex(const Md5Digest& digest) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string s(32, '0');
  for (size_t i = 0; i < digest.size(); ++i) {
    // Example: byte 0xA7 becomes "A7".
    s[2 * i] = kDigits[digest[i] >> 4];
    s[2 * i + 1] = kDigits[digest[i] & 0x0F];
  }
  return s;
}

std::string passwordToMD5(std::string_view text) {
  // Passing hashed text through unchanged makes a second call return the same string; the prefix
  // check is case-sensitive.
  if (text.substr(0, 4) == "md5:") return std::string(text);
  Md5Context c;
  c.update(kPasswordSalt.data(), kPasswordSalt.size());
  c.update(text.data(), text.size());
  return "md5:" + Md5ToHex(c.finish());
}

}  // namespace zd
