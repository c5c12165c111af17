#include "query/regexps/regexp_cache.h"

#include <re2/re2.h>

#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "base/static_mutex.h"
#include "metrics/set.h"
#include "query/regexps/regexp_cost.h"

namespace promsplit {
namespace {

void registerGauges(regexpCache& c) {
  metrics::Set& set = metrics::DefaultSet();
  set.NewGauge("qe_cache_requests_total{type=\"promql/regexp\"}",
               [&c] { return static_cast<double>(c.Requests()); });
  set.NewGauge("qe_cache_misses_total{type=\"promql/regexp\"}",
               [&c] { return static_cast<double>(c.Misses()); });
  set.NewGauge("qe_cache_entries{type=\"promql/regexp\"}",
               [&c] { return static_cast<double>(c.Len()); });
  set.NewGauge("qe_cache_chars_current{type=\"promql/regexp\"}",
               [&c] { return static_cast<double>(c.CharsCurrent()); });
  set.NewGauge("qe_cache_chars_max{type=\"promql/regexp\"}",
               [&c] { return static_cast<double>(c.CharsLimit()); });
}

}  // namespace

regexpOutcome compileOutcome(std::string_view re) {
  regexpParseWork parse = regexpParseCost(re);
  if (parse.unicodeClasses > kMaxRegexpUnicodeClasses) {
    return {false, parse.cost, "pattern too large - compile failed"};
  }
  RE2::Options opts;
  // Errors travel back as values; the engine must not print them too.
  opts.set_log_errors(false);
  static_assert(kMaxRegexpCompileMemory == RE2::Options::kDefaultMaxMem);
  RE2 program(re2::StringPiece(re.data(), re.size()), opts);
  if (program.ok()) return {true, parse.cost + static_cast<uint64_t>(program.ProgramSize()), {}};
  regexpOutcome failed{false, parse.cost, program.error()};
  // The engine gave up when the program outgrew its share of the memory
  // bound.
  if (program.error_code() == RE2::ErrorPatternTooLarge) failed.cost += kMaxRegexpProgramSize;
  return failed;
}

regexpOutcome regexpCache::Compile(std::string_view re) {
  if (std::optional<regexpOutcome> hit = Get(re)) return std::move(*hit);
  // Compiled outside the lock: compiling can take far longer than a lookup.
  regexpOutcome outcome = compileOutcome(re);
  Put(re, outcome);
  return outcome;
}

std::optional<regexpOutcome> regexpCache::Get(std::string_view re) {
  requests.fetch_add(1, std::memory_order_relaxed);
  uint64_t epochSeen;
  std::optional<regexpOutcome> found = getAt(re, &epochSeen);
  if (!found) misses.fetch_add(1, std::memory_order_relaxed);
  return found;
}

std::optional<regexpOutcome> regexpCache::getAt(std::string_view re, uint64_t* epochSeen) {
  std::shared_lock<RwLock> lock(mu);
  *epochSeen = epoch.load(std::memory_order_relaxed);
  auto it = m.find(re);
  if (it == m.end()) return std::nullopt;
  return it->second;
}

void regexpCache::Put(std::string_view re, regexpOutcome value) {
  std::unique_lock<RwLock> lock(mu);
  if (charsCurrent > charsLimit) {
    // Freeing a tenth at once keeps a full cache from evicting on every miss.
    auto amount = static_cast<int64_t>(static_cast<double>(charsLimit) * 0.1);
    epoch.fetch_add(1, std::memory_order_relaxed);
    while (amount > 0 && !m.empty()) {
      auto it = m.begin();
      charsCurrent -= it->first.size();
      amount -= static_cast<int64_t>(it->first.size());
      m.erase(it);
    }
  }
  // Two threads that missed the same pattern both store it. The second
  // store replaces the first and is not counted again: eviction subtracts
  // a pattern once, so a second count would stay in charsCurrent for good,
  // and enough of them would keep a near-empty cache evicting on every store.
  auto it = m.find(re);
  if (it != m.end()) {
    it->second = std::move(value);
    return;
  }
  m.emplace(std::string(re), std::move(value));
  charsCurrent += re.size();
}

uint64_t regexpCache::Requests() const {
  std::lock_guard<std::mutex> lock(frontsMu);
  uint64_t n = requests.load(std::memory_order_relaxed) + retiredRequests;
  for (const regexpFrontCache* f = fronts; f != nullptr; f = f->next_) {
    n += f->requests_.load(std::memory_order_relaxed);
  }
  return n;
}

uint64_t regexpCache::Misses() const {
  std::lock_guard<std::mutex> lock(frontsMu);
  uint64_t n = misses.load(std::memory_order_relaxed) + retiredMisses;
  for (const regexpFrontCache* f = fronts; f != nullptr; f = f->next_) {
    n += f->misses_.load(std::memory_order_relaxed);
  }
  return n;
}

void regexpCache::LockForFork() {
  frontsMu.lock();
  mu.lock();
}

void regexpCache::UnlockAfterForkInParent() {
  mu.unlock();
  frontsMu.unlock();
}

void regexpCache::ResetAfterForkInChild() {
  mu.ResetInChild();
  frontsMu.unlock();
}

regexpFrontCache::regexpFrontCache(regexpCache& shared) : shared_(shared) {
  std::lock_guard<std::mutex> lock(shared_.frontsMu);
  next_ = shared_.fronts;
  if (next_ != nullptr) next_->prev_ = this;
  shared_.fronts = this;
}

regexpFrontCache::~regexpFrontCache() {
  std::lock_guard<std::mutex> lock(shared_.frontsMu);
  shared_.retiredRequests += requests_.load(std::memory_order_relaxed);
  shared_.retiredMisses += misses_.load(std::memory_order_relaxed);
  if (prev_ != nullptr) prev_->next_ = next_;
  if (next_ != nullptr) next_->prev_ = prev_;
  if (shared_.fronts == this) shared_.fronts = next_;
}

void regexpFrontCache::clear() {
  entries_.clear();
  pool_.clear();
  std::memset(slots_, 0, sizeof(slots_));
}

namespace {

// A hash of a filter's value: its size and its first and last eight bytes
// (all of a shorter one). The front cache is looked up for every regexp
// filter of every query, and holds only what this thread met, a few
// hundred values at most; values alike at both ends only probe further.
uint64_t HashValue(std::string_view s) {
  auto word = [](const char* p, size_t n) {
    uint64_t w = 0;
    for (size_t i = 0; i < n; ++i) w |= uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    return w;
  };
  uint64_t head, tail;
  if (s.size() >= 8) {
    std::memcpy(&head, s.data(), 8);
    std::memcpy(&tail, s.data() + s.size() - 8, 8);
  } else {
    head = word(s.data(), s.size());
    tail = 0;
  }
  uint64_t h = (head ^ s.size()) * 0x9E3779B97F4A7C15u;
  h = (h ^ (h >> 29) ^ tail) * 0xBF58476D1CE4E5B9u;
  return h ^ (h >> 32);
}

}  // namespace

std::string AnchoredPattern(std::string_view value) {
  std::string re;
  re.reserve(value.size() + 6);
  re += "^(?:";
  re += value;
  re += ")$";
  return re;
}

// Each lookup counts as one request of this thread, and as a miss when the
// shared cache does not hold the pattern: the counts are those of Get. A
// pattern is kept here only while the shared cache holds it for sure: from
// a lookup or a store of this thread until the next eviction.
const regexpOutcome& regexpFrontCache::CompileAnchored(std::string_view value) {
  requests_.store(requests_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  if (shared_.epoch.load(std::memory_order_relaxed) != epoch_) clear();
  uint64_t hash = HashValue(value);
  for (size_t i = hash % kSlots; slots_[i] != 0; i = (i + 1) % kSlots) {
    const Entry& e = entries_[slots_[i] - 1u];
    if (e.hash == hash && e.size == value.size() &&
        (value.empty() || std::memcmp(pool_.data() + e.at, value.data(), value.size()) == 0)) {
      return e.outcome;
    }
  }
  std::string re = AnchoredPattern(value);
  uint64_t epochSeen;
  std::optional<regexpOutcome> found = shared_.getAt(re, &epochSeen);
  if (!found) {
    misses_.store(misses_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    regexpOutcome outcome = compileOutcome(re);
    shared_.Put(re, outcome);
    // Held by the shared cache until its next eviction, whose epoch only a
    // look under its lock tells (the store itself, or another thread, may
    // have evicted since).
    if (!shared_.getAt(re, &epochSeen)) {
      unheld_ = std::move(outcome);
      return unheld_;
    }
    found = std::move(outcome);
  }
  if (epochSeen != epoch_) {
    clear();
    epoch_ = epochSeen;
  }
  return hold(value, hash, *std::move(found));
}

const regexpOutcome& regexpFrontCache::hold(std::string_view value, uint64_t hash,
                                            regexpOutcome outcome) {
  if (entries_.size() >= kMaxPatterns || pool_.size() + value.size() > kMaxBytes) clear();
  if (value.size() > kMaxBytes) {
    unheld_ = std::move(outcome);
    return unheld_;
  }
  size_t i = hash % kSlots;
  while (slots_[i] != 0) i = (i + 1) % kSlots;
  entries_.push_back({hash, static_cast<uint32_t>(pool_.size()),
                      static_cast<uint32_t>(value.size()), std::move(outcome)});
  pool_.append(value);
  slots_[i] = static_cast<uint16_t>(entries_.size());
  return entries_.back().outcome;
}

size_t regexpCache::Len() const {
  std::shared_lock<RwLock> lock(mu);
  return m.size();
}

size_t regexpCache::CharsCurrent() const {
  std::shared_lock<RwLock> lock(mu);
  return charsCurrent;
}

namespace {

StaticMutex instanceMu;
std::atomic<regexpCache*> instance{nullptr};

}  // namespace

regexpCache& RegexpCacheInstance() {
  if (regexpCache* c = instance.load(std::memory_order_acquire)) return *c;
  std::lock_guard<StaticMutex> lock(instanceMu);
  regexpCache* c = instance.load(std::memory_order_relaxed);
  if (c == nullptr) {
    c = new regexpCache(regexpCache::kDefaultCharsLimit);
    registerGauges(*c);
    instance.store(c, std::memory_order_release);
  }
  return *c;
}

void ReleaseRegexpCacheInstance() {
  std::lock_guard<StaticMutex> lock(instanceMu);
  delete instance.exchange(nullptr, std::memory_order_acq_rel);
}

}  // namespace promsplit
