// Regular-expression label filters are only validated, never matched, so
// the cache keeps what compiling a pattern told: whether it compiled, the
// error if not, and what the compile cost. Compiled programs are dropped at
// once: a pattern of a few bytes such as `^(?:.{1000})$` compiles to
// hundreds of kilobytes, and a cache bounded by pattern bytes that kept
// programs would be bounded by nothing.
#ifndef PROMSPLIT_QUERY_REGEXP_CACHE_H_
#define PROMSPLIT_QUERY_REGEXP_CACHE_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/rw_lock.h"

namespace promsplit {

// The most memory one compile may take (the engine's own budget, most of it
// for the program). A pattern that needs more fails with the engine's
// "pattern too large" error, within milliseconds; the patterns of real
// queries compile to a few hundred instructions.
inline constexpr int64_t kMaxRegexpCompileMemory = 2 << 20;

// What compiling one pattern told.
struct regexpOutcome {
  bool compiled = false;
  // The work the compile did, in program instructions: the size of the
  // program, or the most a program may have when it grew too large, or
  // the length of a pattern that did not parse.
  uint32_t cost = 0;
  std::string err;  // empty when compiled
};

// Compiles re with the engine's default (Perl-like) syntax; no cache.
regexpOutcome compileOutcome(std::string_view re);

// Outcomes by pattern text, bounded by the total bytes of the patterns held.
class regexpCache {
 public:
  static constexpr size_t kDefaultCharsLimit = 1000000;

  explicit regexpCache(size_t charsLimit) : charsLimit(charsLimit) {}
  regexpCache(const regexpCache&) = delete;
  regexpCache& operator=(const regexpCache&) = delete;

  // The outcome for re, compiling and recording it on a miss.
  regexpOutcome Compile(std::string_view re);

  // Empty when re is not held. Outcomes are held by value: a hit copies a
  // bool and a count (and an error's text), with no reference count for
  // threads to fight over.
  std::optional<regexpOutcome> Get(std::string_view re);
  void Put(std::string_view re, regexpOutcome value);

  size_t Len() const;
  size_t CharsCurrent() const;
  uint64_t Requests() const { return requests.load(std::memory_order_relaxed); }
  uint64_t Misses() const { return misses.load(std::memory_order_relaxed); }
  size_t CharsLimit() const { return charsLimit; }

  // A process that forks while another thread holds the lock would leave
  // the child's lock held for good: the forking thread takes it around the
  // fork, and the child starts with a fresh one.
  void LockForFork() { mu.lock(); }
  void UnlockAfterForkInParent() { mu.unlock(); }
  void ResetAfterForkInChild() { mu.ResetInChild(); }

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

// The process-wide cache, created with kDefaultCharsLimit on first use (the
// library's start-up makes it) with its five gauges registered in
// metrics::DefaultSet().
regexpCache& RegexpCacheInstance();

// Frees the process-wide cache, for the library's unload; its gauges must
// be gone already (metrics::ReleaseDefaultSet). A later RegexpCacheInstance
// makes a new one.
void ReleaseRegexpCacheInstance();

}  // namespace promsplit

#endif  // PROMSPLIT_QUERY_REGEXP_CACHE_H_
