#include "digests.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <iterator>
#include <vector>

namespace refsvc {

struct RunningDigests::State {
  std::mutex mu;  // guards everything below
  EVP_MD_CTX* ctx = nullptr;
  int64_t upTo = 0;                         // bytes [0, upTo) are in the digest
  std::map<int64_t, std::string> pending;   // kept segments beyond upTo, by first byte
  std::map<int64_t, int64_t> unkept;        // received beyond upTo but not kept: first -> end
  bool spoiled = false;

  State() {
    ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
  }
  ~State() { EVP_MD_CTX_free(ctx); }

  // Whether [first, end) overlaps a kept or read-back-later range that starts elsewhere, or
  // bytes already digested: then the bytes kept for it may no longer be the file's.
  bool clashes(int64_t first, int64_t end) const {
    if (first < upTo) return true;
    // Neither map holds overlapping ranges, so only the last range starting before `end` can
    // overlap [first, end).
    auto u = unkept.lower_bound(end);
    if (u != unkept.begin() && std::prev(u)->second > first && std::prev(u)->first != first) return true;
    auto k = pending.lower_bound(end);
    if (k != pending.begin()) {
      auto prev = std::prev(k);
      if (prev->first + static_cast<int64_t>(prev->second.size()) > first && prev->first != first) return true;
    }
    return false;
  }
};

RunningDigests::RunningDigests(Store& store, int64_t pendingBudget)
    : store_(store), pendingBudget_(pendingBudget) {}

RunningDigests::~RunningDigests() = default;

std::shared_ptr<RunningDigests::State> RunningDigests::state(int64_t id, bool create) {
  std::lock_guard lk(mu_);
  auto it = states_.find(id);
  if (it != states_.end()) return it->second;
  if (!create) return nullptr;
  return states_[id] = std::make_shared<State>();
}

void RunningDigests::dropPending(State& st) {
  int64_t kept = 0;
  for (const auto& [first, bytes] : st.pending) kept += static_cast<int64_t>(bytes.size());
  pendingBytes_ -= kept;
  st.pending.clear();
  st.unkept.clear();
}

bool RunningDigests::readBack(int64_t id, State& st, int64_t end) {
  int fd = ::open(store_.ContentPath(id).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  static thread_local std::vector<char> buf(1 << 20);
  bool ok = true;
  while (st.upTo < end) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(buf.size()), end - st.upTo));
    ssize_t r = ::pread(fd, buf.data(), want, st.upTo);
    if (r <= 0) {
      ok = false;
      break;
    }
    EVP_DigestUpdate(st.ctx, buf.data(), static_cast<size_t>(r));
    st.upTo += r;
    readBack_ += r;
  }
  ::close(fd);
  return ok;
}

void RunningDigests::drain(int64_t id, State& st, int64_t end) {
  while (!st.spoiled) {
    // Read-back ranges now wholly behind the prefix are done.
    while (!st.unkept.empty() && st.unkept.begin()->second <= st.upTo) st.unkept.erase(st.unkept.begin());
    auto kept = st.pending.begin();
    if (kept != st.pending.end() && kept->first == st.upTo) {
      const std::string& bytes = kept->second;
      EVP_DigestUpdate(st.ctx, bytes.data(), bytes.size());
      st.upTo += static_cast<int64_t>(bytes.size());
      pendingBytes_ -= static_cast<int64_t>(bytes.size());
      st.pending.erase(kept);
      continue;
    }
    // Bytes that are on disk only: from the first read-back range that holds upTo, or up to
    // `end` at the finish, but never into a kept segment.
    int64_t target = end;
    if (!st.unkept.empty() && st.unkept.begin()->first <= st.upTo)
      target = std::max(target, st.unkept.begin()->second);
    if (kept != st.pending.end()) target = std::min(target, kept->first);
    if (target <= st.upTo) return;
    if (!readBack(id, st, target)) {
      st.spoiled = true;
      dropPending(st);
    }
  }
}

void RunningDigests::Offer(int64_t id, int64_t first, const char* data, int64_t size) {
  if (size <= 0) return;
  auto st = state(id, true);
  std::lock_guard lk(st->mu);
  if (st->spoiled) return;
  if (st->clashes(first, first + size)) {
    st->spoiled = true;
    dropPending(*st);
    return;
  }
  if (first == st->upTo) {
    EVP_DigestUpdate(st->ctx, data, static_cast<size_t>(size));
    st->upTo += size;
  } else {
    // A segment posted again replaces its earlier copy.
    auto again = st->pending.find(first);
    if (again != st->pending.end()) {
      pendingBytes_ -= static_cast<int64_t>(again->second.size());
      st->pending.erase(again);
    }
    if (pendingBytes_.fetch_add(size) + size <= pendingBudget_) {
      st->pending.emplace(first, std::string(data, static_cast<size_t>(size)));
    } else {
      pendingBytes_ -= size;
      auto& end = st->unkept[first];
      end = std::max(end, first + size);
    }
  }
  drain(id, *st, 0);
}

void RunningDigests::Advance(int64_t id, int64_t first) {
  auto st = state(id, true);
  std::lock_guard lk(st->mu);
  if (st->spoiled) return;
  // The length is the store's record of the segment that starts there.
  const int64_t end = store_.ReceivedEnd(id, first);
  if (end <= first || st->clashes(first, end)) {
    st->spoiled = true;
    dropPending(*st);
    return;
  }
  auto again = st->pending.find(first);
  if (again != st->pending.end()) {
    pendingBytes_ -= static_cast<int64_t>(again->second.size());
    st->pending.erase(again);
  }
  auto& e = st->unkept[first];
  e = std::max(e, end);
  drain(id, *st, 0);
}

std::string RunningDigests::Finish(int64_t id, int64_t size) {
  auto st = state(id, false);
  bool fresh = !st;
  if (st) {
    std::lock_guard lk(st->mu);
    fresh = st->spoiled || st->upTo > size;
  }
  if (fresh) {
    Forget(id);
    st = state(id, true);
  }
  std::lock_guard lk(st->mu);
  drain(id, *st, size);
  if (st->spoiled || st->upTo != size) {
    dropPending(*st);
    st->spoiled = true;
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
  std::shared_ptr<State> st;
  {
    std::lock_guard lk(mu_);
    auto it = states_.find(id);
    if (it == states_.end()) return;
    st = std::move(it->second);
    states_.erase(it);
  }
  std::lock_guard lk(st->mu);
  dropPending(*st);
  st->spoiled = true;  // a post still holding it changes nothing
}

}  // namespace refsvc
