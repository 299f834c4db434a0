#pragma once
// Running MD5 digests of files being uploaded in segments, computed from the bytes of each post
// while they are still in memory, so that uploadFinishFile normally reads nothing back.
//
// Segments arrive out of order from several connections. A segment that starts where the
// digested prefix ends is hashed at once, then every kept segment that now follows it. A segment
// further on is kept in memory (within a budget shared by all files) until the prefix reaches it;
// one that does not fit the budget, or that came spooled to disk, is read back from the content
// file when the prefix reaches it (normally from the page cache). A segment that rewrites bytes
// already digested spoils the running digest, and the file is then digested whole at the finish.
//
// Thread-safe: every method may be called from any handler thread. The calls for one file are
// serialised by that file's lock, so a post may wait for another post's hashing of the same file.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "store.h"

namespace refsvc {

class RunningDigests {
 public:
  // `pendingBudget`: bytes of out-of-order segments kept in memory over all files.
  explicit RunningDigests(Store& store, int64_t pendingBudget = int64_t{64} << 20);
  ~RunningDigests();
  RunningDigests(const RunningDigests&) = delete;
  RunningDigests& operator=(const RunningDigests&) = delete;

  // The `size` bytes at `data` were written at `first` of file `id` and recorded in the store.
  void Offer(int64_t id, int64_t first, const char* data, int64_t size);
  // Bytes of file `id` from `first` on were written and recorded, but are not at hand in memory.
  void Advance(int64_t id, int64_t first);
  // MD5 (upper-case hex) of the file's first `size` bytes, which must all have been received.
  // The running digest stays until Forget, so a refused finish can be followed by another.
  std::string Finish(int64_t id, int64_t size);
  void Forget(int64_t id);

  // Bytes read back from content files so far (for the counters of the admin endpoint).
  int64_t ReadBackBytes() const { return readBack_.load(); }

 private:
  struct State;
  std::shared_ptr<State> state(int64_t id, bool create);
  // Hashes kept segments and, where some were not kept, bytes read back from the file, while
  // they continue the digested prefix; `end` > 0 reads back up to `end` regardless of the
  // store's records (the finish). Needs the state's lock.
  void drain(int64_t id, State& st, int64_t end);
  // Hashes bytes [upTo, end) read from the content file. Needs the state's lock.
  bool readBack(int64_t id, State& st, int64_t end);
  void dropPending(State& st);

  Store& store_;
  const int64_t pendingBudget_;
  std::atomic<int64_t> pendingBytes_{0};
  std::atomic<int64_t> readBack_{0};
  std::mutex mu_;  // guards states_
  std::map<int64_t, std::shared_ptr<State>> states_;
};

}  // namespace refsvc
