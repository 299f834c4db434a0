#include "digests.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <vector>

namespace refsvc {

namespace {
constexpr int64_t kChunk = 4 << 20;  // bytes digested per hold of a file's lock
}

struct RunningDigests::State {
  std::mutex mu;               // held while digesting
  EVP_MD_CTX* ctx = nullptr;
  int64_t upTo = 0;            // bytes [0, upTo) are in the digest
  std::atomic<int64_t> claimed{0};  // bytes [0, claimed) are digested or being read for it
  std::atomic<bool> spoiled{false};

  State() {
    ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
  }
  ~State() { EVP_MD_CTX_free(ctx); }
};

RunningDigests::RunningDigests(Store& store) : store_(store), worker_([this] { run(); }) {}

RunningDigests::~RunningDigests() {
  {
    std::lock_guard lk(mu_);
    stop_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

std::shared_ptr<RunningDigests::State> RunningDigests::state(int64_t id, bool create) {
  std::lock_guard lk(mu_);
  auto it = states_.find(id);
  if (it != states_.end()) return it->second;
  if (!create) return nullptr;
  return states_[id] = std::make_shared<State>();
}

bool RunningDigests::step(int64_t id, State& st, int64_t end, int64_t limit) {
  end = std::min(end, st.upTo + limit);
  if (end <= st.upTo) return false;
  st.claimed = end;  // before reading: a rewrite of these bytes from now on spoils the digest
  int fd = ::open(store_.ContentPath(id).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    st.spoiled = true;
    return false;
  }
  static thread_local std::vector<char> buf(1 << 20);
  while (st.upTo < end) {
    ssize_t r = ::pread(fd, buf.data(), static_cast<size_t>(std::min<int64_t>(buf.size(), end - st.upTo)), st.upTo);
    if (r <= 0) {
      st.spoiled = true;
      break;
    }
    EVP_DigestUpdate(st.ctx, buf.data(), static_cast<size_t>(r));
    st.upTo += r;
  }
  ::close(fd);
  return !st.spoiled;
}

void RunningDigests::Advance(int64_t id, int64_t first) {
  auto st = state(id, true);
  if (first < st->claimed) {
    st->spoiled = true;
    return;
  }
  {
    std::lock_guard lk(mu_);
    queue_.push_back(id);
  }
  wake_.notify_one();
}

void RunningDigests::run() {
  for (;;) {
    int64_t id;
    {
      std::unique_lock lk(mu_);
      wake_.wait(lk, [&] { return stop_ || !queue_.empty(); });
      if (stop_) return;
      id = queue_.front();
      queue_.pop_front();
    }
    auto st = state(id, false);
    if (!st) continue;
    // Chunk by chunk, so that a finish waiting for the lock gets it soon.
    for (;;) {
      std::lock_guard lk(st->mu);
      if (st->spoiled || !step(id, *st, store_.ReceivedEnd(id, st->upTo), kChunk)) break;
    }
  }
}

std::string RunningDigests::Finish(int64_t id, int64_t size) {
  auto st = state(id, false);
  if (!st || st->spoiled || st->upTo > size) {
    Forget(id);
    st = state(id, true);
  }
  std::lock_guard lk(st->mu);
  while (!st->spoiled && step(id, *st, size, kChunk)) {
  }
  if (st->spoiled || st->upTo != size) {
    Forget(id);
    throw Fault("The file's content cannot be read");
  }
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EVP_MD_CTX* copy = EVP_MD_CTX_new();
  EVP_MD_CTX_copy_ex(copy, st->ctx);
  EVP_DigestFinal_ex(copy, d, &n);
  EVP_MD_CTX_free(copy);
  static const char* digits = "0123456789ABCDEF";
  std::string hex;
  for (unsigned i = 0; i < n; ++i) {
    hex += digits[d[i] >> 4];
    hex += digits[d[i] & 15];
  }
  return hex;
}

void RunningDigests::Forget(int64_t id) {
  std::lock_guard lk(mu_);
  states_.erase(id);
}

}  // namespace refsvc
