// A reader-writer lock that lets a waiting writer in ahead of new readers.
// The usual one prefers readers, so under a steady stream of lookups a
// store (and the thread that made it) could wait indefinitely.
#ifndef PROMSPLIT_BASE_RW_LOCK_H_
#define PROMSPLIT_BASE_RW_LOCK_H_

#include <pthread.h>

namespace promsplit {

class RwLock {
 public:
  RwLock() { Init(); }
  ~RwLock() { pthread_rwlock_destroy(&lock_); }
  RwLock(const RwLock&) = delete;
  RwLock& operator=(const RwLock&) = delete;

  void lock() { pthread_rwlock_wrlock(&lock_); }
  void unlock() { pthread_rwlock_unlock(&lock_); }
  void lock_shared() { pthread_rwlock_rdlock(&lock_); }
  void unlock_shared() { pthread_rwlock_unlock(&lock_); }

  // In the child of a fork, for a lock that the forking thread held: the
  // lock also counts the readers and writers that were waiting in the
  // parent, threads the child does not have, and a reader would wait for
  // them for good. The child has one thread, so a fresh lock is safe.
  void ResetInChild() { Init(); }

 private:
  void Init() {
    pthread_rwlockattr_t attr;
    pthread_rwlockattr_init(&attr);
#if defined(__GLIBC__)
    pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
#endif
    pthread_rwlock_init(&lock_, &attr);
    pthread_rwlockattr_destroy(&attr);
  }

  pthread_rwlock_t lock_;
};

}  // namespace promsplit

#endif  // PROMSPLIT_BASE_RW_LOCK_H_
