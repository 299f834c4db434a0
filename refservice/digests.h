#pragma once
// Running MD5 digests of files being uploaded in segments. Segments arrive out of order from
// several connections; a background thread moves each file's digest on over the received bytes
// that follow its digested prefix (read back from the content file, normally from the page
// cache), so segment posts never wait for hashing and uploadFinishFile usually has little or
// nothing left to read. A segment that rewrites bytes already digested (or being digested)
// spoils the running digest, and the file is then digested whole at the finish.
//
// Thread-safe: Advance and Finish may be called from any handler thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "store.h"

namespace refsvc {

class RunningDigests {
 public:
  explicit RunningDigests(Store& store);
  ~RunningDigests();
  RunningDigests(const RunningDigests&) = delete;
  RunningDigests& operator=(const RunningDigests&) = delete;

  // Bytes of file `id` from `first` on have been written and recorded in the store.
  void Advance(int64_t id, int64_t first);
  // MD5 (upper-case hex) of the file's first `size` bytes, which must all have been received.
  // The running digest stays until Forget, so a refused finish can be followed by another.
  std::string Finish(int64_t id, int64_t size);
  void Forget(int64_t id);

 private:
  struct State;
  std::shared_ptr<State> state(int64_t id, bool create);
  // Digests up to `limit` bytes more; false when nothing could be read. Needs the state's lock.
  bool step(int64_t id, State& st, int64_t end, int64_t limit);
  void run();

  Store& store_;
  std::mutex mu_;  // guards states_, queue_, stop_
  std::condition_variable wake_;
  std::map<int64_t, std::shared_ptr<State>> states_;
  std::deque<int64_t> queue_;
  bool stop_ = false;
  std::thread worker_;
};

}  // namespace refsvc
