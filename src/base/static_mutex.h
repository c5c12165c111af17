// A mutex for process-wide state: constant-initialised and never destroyed,
// so that it works while the process ends (when calls may still come, from
// other statics' destructors) and needs no destructor registered at all.
#ifndef PROMSPLIT_BASE_STATIC_MUTEX_H_
#define PROMSPLIT_BASE_STATIC_MUTEX_H_

#include <pthread.h>

namespace promsplit {

class StaticMutex {
 public:
  constexpr StaticMutex() = default;
  StaticMutex(const StaticMutex&) = delete;
  StaticMutex& operator=(const StaticMutex&) = delete;

  void lock() { pthread_mutex_lock(&mu_); }
  void unlock() { pthread_mutex_unlock(&mu_); }

 private:
  pthread_mutex_t mu_ = PTHREAD_MUTEX_INITIALIZER;
};

}  // namespace promsplit

#endif  // PROMSPLIT_BASE_STATIC_MUTEX_H_
