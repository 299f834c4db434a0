/*
 * Implements the slot pool of one upload process: per slot a free flag, the worker occupying it, a
 * libcurl handle and a lazily started job thread, all guarded by slotMutex_. The driver sizes the
 * pool with resizeSlots, picks a slot with lowestFreeSlot and takeSlot, and blocks in
 * waitForSlotChange or waitUntilAllFree. Workers release slots through freeSlot, which wakes
 * slotFreed_. Worker jobs bracket themselves with threadStarted and threadEnded, and
 * waitForThreads blocks until the live count drops to 0.
 */
#include "upload/upload_run.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace zd {

UploadRun::~UploadRun() {
  for (auto& t : slotThreads_) t->quit();
  for (CURL* h : handles_)
    if (h) curl_easy_cleanup(h);
}

void UploadRun::runOnSlot(int p, std::function<void()> job) {
  std::shared_ptr<JobQueue> t;
  {
    std::lock_guard<std::mutex> lock(slotMutex_);
    // slotThreads_ grows on demand here, independently of resizeSlots, so a slot index beyond the
    // current pool still gets a thread.
    if (p >= static_cast<int>(slotThreads_.size())) slotThreads_.resize(p + 1);
    if (!slotThreads_[p]) {
      // The thread holds its queue alive, not the run: a run that ends lets its idle threads
      // go without waiting for them.
      slotThreads_[p] = std::make_shared<JobQueue>();
      std::thread([q = slotThreads_[p]] { q->run(); }).detach();
    }
    t = slotThreads_[p];
  }
  t->push(std::move(job));
}

void UploadRun::resizeSlots(int n) {
  std::lock_guard<std::mutex> lock(slotMutex_);
  // Every slot starts free and without a worker, but handles only grow: going from 4 slots to 2
  // keeps all 4 handles and their connections.
  workerFree_.assign(n, 1);
  workers_.assign(n, nullptr);
  if (static_cast<int>(handles_.size()) < n) handles_.resize(n, nullptr);
}

int UploadRun::slotCount() {
  std::lock_guard<std::mutex> lock(slotMutex_);
  return static_cast<int>(workerFree_.size());
}

int UploadRun::lowestFreeSlot() {
  std::lock_guard<std::mutex> lock(slotMutex_);
  for (size_t i = 0; i < workerFree_.size(); ++i)
    if (workerFree_[i]) return static_cast<int>(i);
  return -1;
}

void UploadRun::takeSlot(int p) {
  std::lock_guard<std::mutex> lock(slotMutex_);
  // at() throws std::out_of_range for a slot outside the pool instead of writing past it.
  workerFree_.at(p) = 0;
}

void UploadRun::freeSlot(int p) {
  {
    std::lock_guard<std::mutex> lock(slotMutex_);
    // An index outside the pool, such as the -1 from lowestFreeSlot, is ignored.
    if (p >= 0 && p < static_cast<int>(workerFree_.size())) {
      workerFree_[p] = 1;
      workers_[p].reset();
    }
  }
  // Notifying after the lock is released lets the woken driver take the mutex at once.
  slotFreed_.notify_all();
}

void UploadRun::freeAllSlots() {  // also wakes a driver waiting for a slot
  {
    std::lock_guard<std::mutex> lock(slotMutex_);
    for (auto& f : workerFree_) f = 1;
    for (auto& w : workers_) w.reset();
  }
  slotFreed_.notify_all();
}

bool UploadRun::allSlotsFree() {
  std::lock_guard<std::mutex> lock(slotMutex_);
  return std::all_of(workerFree_.begin(), workerFree_.end(), [](char f) { return f != 0; });
}

void UploadRun::waitForSlots(int maxWaitMs, bool all) {
  std::unique_lock<std::mutex> lock(slotMutex_);
  // On an empty pool all_of is true and any_of false, so waitUntilAllFree returns at once while
  // waitForSlotChange waits the full time unless the run is stopped.
  slotFreed_.wait_for(lock, std::chrono::milliseconds(maxWaitMs), [this, all] {
    auto isFree = [](char f) { return f != 0; };
    return Stop.cancelled() || (all ? std::all_of(workerFree_.begin(), workerFree_.end(), isFree)
                                    : std::any_of(workerFree_.begin(), workerFree_.end(), isFree));
  });
}

void UploadRun::waitForSlotChange(int maxWaitMs) { waitForSlots(maxWaitMs, false); }

void UploadRun::waitUntilAllFree(int maxWaitMs) { waitForSlots(maxWaitMs, true); }

CURL* UploadRun::slotHandle(int p) {
  std::lock_guard<std::mutex> lock(slotMutex_);
  if (p >= static_cast<int>(handles_.size())) handles_.resize(p + 1, nullptr);
  // Created on first use; a handle stays with its slot until the run is destroyed.
  if (!handles_[p]) handles_[p] = curl_easy_init();
  return handles_[p];
}

void UploadRun::setWorker(int p, std::shared_ptr<TPartUploadThread> w) {
  std::lock_guard<std::mutex> lock(slotMutex_);
  if (p >= 0 && p < static_cast<int>(workers_.size())) workers_[p] = std::move(w);
}

std::vector<std::shared_ptr<TPartUploadThread>> UploadRun::busyWorkers() {
  std::lock_guard<std::mutex> lock(slotMutex_);
  std::vector<std::shared_ptr<TPartUploadThread>> out;
  for (size_t i = 0; i < workers_.size(); ++i)
    if (!workerFree_[i] && workers_[i]) out.push_back(workers_[i]);
  return out;
}

void UploadRun::threadStarted() {
  std::lock_guard<std::mutex> lock(slotMutex_);
  ++liveThreads_;
}

void UploadRun::threadEnded() {
  {
    std::lock_guard<std::mutex> lock(slotMutex_);
    --liveThreads_;
  }
  threadsDone_.notify_all();
}

void UploadRun::waitForThreads() {
  std::unique_lock<std::mutex> lock(slotMutex_);
  // No timeout: this returns only once every started job has called threadEnded.
  threadsDone_.wait(lock, [this] { return liveThreads_ == 0; });
}

}  // namespace zd
