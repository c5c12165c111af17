// Regular-expression label filters are only validated, never matched, so
// the cache keeps what compiling a pattern told: whether it compiled, the
// error if not, and what the compile cost. Compiled programs are dropped at
// once: a pattern of a few bytes such as `^(?:.{1000})$` compiles to
// hundreds of kilobytes, and a cache bounded by pattern bytes that kept
// programs would be bounded by nothing.
#ifndef PROMSPLIT_QUERY_REGEXPS_REGEXP_CACHE_H_
#define PROMSPLIT_QUERY_REGEXPS_REGEXP_CACHE_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/rw_lock.h"

namespace promsplit {

// What compiling one pattern told.
struct regexpOutcome {
  bool compiled = false;
  // The work the compile did, in program instructions (regexp_cost.h): the
  // parse, and the program's size, or the most a program may have when it
  // grew too large.
  uint64_t cost = 0;
  std::string err;  // empty when compiled
};

// Compiles re with the engine's default options (Perl-like syntax, its
// own memory bound); no cache.
regexpOutcome compileOutcome(std::string_view re);

// The pattern of a regexp label filter whose value is value: it must match
// the whole value.
std::string AnchoredPattern(std::string_view value);

class regexpFrontCache;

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
  // The lookups and the misses of all threads: those counted here, and
  // those the front caches count for their threads (and kept when their
  // thread ended).
  uint64_t Requests() const;
  uint64_t Misses() const;
  size_t CharsLimit() const { return charsLimit; }

  // A process that forks while another thread holds a lock would leave the
  // child's lock held for good: the forking thread takes them around the
  // fork, and the child starts with fresh ones.
  void LockForFork();
  void UnlockAfterForkInParent();
  void ResetAfterForkInChild();

 private:
  friend class regexpFrontCache;

  // Get, also telling the eviction epoch that held when re was looked up.
  std::optional<regexpOutcome> getAt(std::string_view re, uint64_t* epoch);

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

  // Grows by one, under mu, whenever eviction removes patterns: a front
  // cache trusts what it holds only while the epoch it saw lasts. Alone in
  // its cache line, which only evictions write.
  alignas(64) std::atomic<uint64_t> epoch{0};

  // The front caches alive, and the counts of those gone.
  alignas(64) mutable std::mutex frontsMu;
  regexpFrontCache* fronts = nullptr;  // guarded by frontsMu
  uint64_t retiredRequests = 0;        // guarded by frontsMu
  uint64_t retiredMisses = 0;          // guarded by frontsMu
};

// One thread's way into a regexpCache for the patterns of label filters:
// the outcomes of the patterns it met that the shared cache still holds,
// found by the filter's value alone, so that a repeated pattern is found
// without building it or taking the shared lock; and the thread's own
// counts of lookups and misses. A hit writes no memory that another thread touches. What it holds
// is bounded (kMaxPatterns patterns, kMaxBytes bytes of them); when full,
// it starts afresh.
class regexpFrontCache {
 public:
  static constexpr size_t kMaxPatterns = 256;
  static constexpr size_t kMaxBytes = 64 * 1024;

  explicit regexpFrontCache(regexpCache& shared);
  ~regexpFrontCache();
  regexpFrontCache(const regexpFrontCache&) = delete;
  regexpFrontCache& operator=(const regexpFrontCache&) = delete;

  // The outcome for AnchoredPattern(value), as regexpCache::Compile gives
  // it; valid until the next call.
  const regexpOutcome& CompileAnchored(std::string_view value);

  regexpCache& shared() const { return shared_; }

 private:
  friend class regexpCache;

  // A pattern held: its value's bytes in pool_ and what compiling it told.
  struct Entry {
    uint64_t hash;
    uint32_t at;
    uint32_t size;
    regexpOutcome outcome;
  };
  // Open addressing over entries_, at most half full: a slot holds an
  // index into entries_ plus one, or 0 when free.
  static constexpr size_t kSlots = 2 * kMaxPatterns;

  void clear();
  const regexpOutcome& hold(std::string_view value, uint64_t hash, regexpOutcome outcome);

  regexpCache& shared_;
  // Read by the gauges of other threads; written by this thread alone.
  std::atomic<uint64_t> requests_{0};
  std::atomic<uint64_t> misses_{0};
  uint64_t epoch_ = 0;  // of the shared cache, when entries_ was valid
  std::vector<Entry> entries_;
  std::string pool_;
  uint16_t slots_[kSlots] = {};
  regexpOutcome unheld_;              // an outcome the shared cache no longer holds
  regexpFrontCache* prev_ = nullptr;  // the shared cache's list, under frontsMu
  regexpFrontCache* next_ = nullptr;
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

#endif  // PROMSPLIT_QUERY_REGEXPS_REGEXP_CACHE_H_
