#pragma once
// Calls handed between threads through Qt's event queue are ordered by Qt's own locks, which
// ThreadSanitizer does not see when Qt itself is not built with it. These marks tell it about
// that order, so its reports point at real races of ours. They compile to nothing otherwise.

#if defined(__SANITIZE_THREAD__)
#define ZD_QUEUE_SYNC_MARKS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZD_QUEUE_SYNC_MARKS 1
#endif
#endif

#ifdef ZD_QUEUE_SYNC_MARKS
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace zd::ui {

// The GUI thread's queue works like one lock: whatever a thread did before posting happens
// before the posted call runs, and whatever the call did happens before a waiting poster goes on.
#ifdef ZD_QUEUE_SYNC_MARKS
inline char gQueueSync;
inline void QueueSyncRelease() { __tsan_release(&gQueueSync); }
inline void QueueSyncAcquire() { __tsan_acquire(&gQueueSync); }
#else
inline void QueueSyncRelease() {}
inline void QueueSyncAcquire() {}
#endif

}  // namespace zd::ui
