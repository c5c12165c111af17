// Regular-expression label filters are only validated, never matched, so
// the cache keeps what compiling a pattern told: whether it compiled and,
// if not, the error. Compiled programs are dropped at once: a pattern of a
// few bytes such as `^(?:.{1000})$` compiles to hundreds of kilobytes, and
// a cache bounded by pattern bytes that kept programs would be bounded by
// nothing.
#ifndef PROMSPLIT_QUERY_REGEXP_CACHE_H_
#define PROMSPLIT_QUERY_REGEXP_CACHE_H_

#include <pthread.h>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "query/arena.h"
#include "query/status.h"

namespace promsplit {

// ok when re compiles; otherwise the regexp engine's error text, copied into arena.
Status CompileRegexp(std::string_view re, Arena& arena);

// CompileRegexp of "^(?:" + re + ")$", the form that must match a whole value.
Status CompileRegexpAnchored(std::string_view re, Arena& arena);

// What compiling one pattern told.
struct regexpOutcome {
  bool compiled = false;
  std::string err;  // empty when compiled
};

// Platform shim: the writer preference is a glibc extension. Elsewhere the
// platform's own rule holds; the WebAssembly build has one thread, where no
// writer ever waits.
inline void PreferWriters([[maybe_unused]] pthread_rwlockattr_t* attr) {
#ifdef __GLIBC__
  pthread_rwlockattr_setkind_np(attr, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
#endif
}

// A reader-writer lock that lets a waiting writer in ahead of new readers.
// The usual one prefers readers, so under a steady stream of lookups a
// store (and the thread that compiled it) could wait indefinitely.
class RwLock {
 public:
  RwLock() {
    pthread_rwlockattr_t attr;
    pthread_rwlockattr_init(&attr);
    PreferWriters(&attr);
    pthread_rwlock_init(&lock_, &attr);
    pthread_rwlockattr_destroy(&attr);
  }
  ~RwLock() { pthread_rwlock_destroy(&lock_); }
  RwLock(const RwLock&) = delete;
  RwLock& operator=(const RwLock&) = delete;

  void lock() { pthread_rwlock_wrlock(&lock_); }
  void unlock() { pthread_rwlock_unlock(&lock_); }
  void lock_shared() { pthread_rwlock_rdlock(&lock_); }
  void unlock_shared() { pthread_rwlock_unlock(&lock_); }

 private:
  pthread_rwlock_t lock_;
};

// Outcomes by pattern text, bounded by the total bytes of the patterns held.
class regexpCache {
 public:
  static constexpr size_t kDefaultCharsLimit = 1000000;

  explicit regexpCache(size_t charsLimit) : charsLimit(charsLimit) {}
  regexpCache(const regexpCache&) = delete;
  regexpCache& operator=(const regexpCache&) = delete;

  // The outcome for re, compiling and recording it on a miss.
  Status Compile(std::string_view re, Arena& arena);

  // Empty when re is not held. Outcomes are held by value: a hit copies a
  // bool (and an error's text), with no reference count for threads to
  // fight over.
  std::optional<regexpOutcome> Get(std::string_view re);
  void Put(std::string_view re, regexpOutcome value);

  size_t Len() const;
  size_t CharsCurrent() const;
  uint64_t Requests() const { return requests.load(std::memory_order_relaxed); }
  uint64_t Misses() const { return misses.load(std::memory_order_relaxed); }
  size_t CharsLimit() const { return charsLimit; }

 private:
  struct stringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  std::atomic<uint64_t> requests{0};
  std::atomic<uint64_t> misses{0};
  size_t charsCurrent = 0;  // guarded by mu
  const size_t charsLimit;
  std::unordered_map<std::string, regexpOutcome, stringHash, std::equal_to<>> m;  // guarded by mu
  mutable RwLock mu;
};

// The process-wide cache behind CompileRegexp, created on first use with
// kDefaultCharsLimit and its gauges registered in metrics::DefaultSet().
// Never destroyed, so it outlives every static that might still compile.
regexpCache& RegexpCacheInstance();

}  // namespace promsplit

#endif  // PROMSPLIT_QUERY_REGEXP_CACHE_H_
