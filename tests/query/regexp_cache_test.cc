#include "query/regexps/regexp_cache.h"

#include <gtest/gtest.h>
#include <re2/re2.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "metrics/set.h"
#include "query/parse.h"
#include "query/regexps/regexp_cost.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PROMSPLIT_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define PROMSPLIT_UNDER_SANITIZER 1
#endif
#endif

namespace promsplit {
namespace {

// What the engine itself says about re; the cache must hand out exactly this.
std::string EngineError(const std::string& re) {
  RE2::Options opts;
  opts.set_log_errors(false);
  RE2 program(re, opts);
  return program.ok() ? "" : program.error();
}

regexpOutcome Ok() {
  return regexpOutcome{true, 1, {}};
}

TEST(RegexpCache, SecondLookupIsAHit) {
  regexpCache c(1000);
  EXPECT_TRUE(c.Compile("a+b").compiled);
  EXPECT_TRUE(c.Compile("a+b").compiled);
  EXPECT_EQ(c.Requests(), 2u);
  EXPECT_EQ(c.Misses(), 1u);
  EXPECT_EQ(c.Len(), 1u);
  EXPECT_EQ(c.CharsCurrent(), 3u);
}

TEST(RegexpCache, ErrorIsRecordedAndReturnedAgain) {
  regexpCache c(1000);
  std::string want = EngineError("(");
  ASSERT_FALSE(want.empty());
  for (int i = 0; i < 3; ++i) {
    regexpOutcome o = c.Compile("(");
    ASSERT_FALSE(o.compiled);
    EXPECT_EQ(o.err, want);
  }
  EXPECT_EQ(c.Misses(), 1u);
}

// What a compile cost is kept with its outcome, so a hit costs a query
// what the miss did: the parse, and the program or the bound that stopped
// it.
TEST(RegexpCache, CostIsTheParseAndTheProgramOrTheBoundThatStoppedIt) {
  regexpCache c(1000);
  regexpOutcome small = c.Compile("^(?:a+b)$");
  ASSERT_TRUE(small.compiled);
  EXPECT_GT(small.cost, regexpParseCost("^(?:a+b)$").cost);
  EXPECT_LT(small.cost, regexpParseCost("^(?:a+b)$").cost + 20);
  EXPECT_EQ(c.Compile("^(?:a+b)$").cost, small.cost);

  regexpOutcome large = c.Compile("^(?:\\pL{1000})$");
  ASSERT_FALSE(large.compiled);
  EXPECT_EQ(large.err, "pattern too large - compile failed");
  EXPECT_EQ(large.cost, regexpParseCost("^(?:\\pL{1000})$").cost + kMaxRegexpProgramSize);

  regexpOutcome broken = c.Compile("x(");
  ASSERT_FALSE(broken.compiled);
  EXPECT_EQ(broken.cost, 2 * kRegexpCostPerByte);
}

// The parse is charged from the text: a byte each, and a Unicode class
// escape as much as its ranges cost the parser. An escaped backslash
// before a `p` is no class.
TEST(RegexpCost, ParseCostCountsBytesAndUnicodeClasses) {
  const struct {
    const char* pattern;
    size_t classes;
  } cases[] = {
      {"", 0},     {"a|b", 0}, {"\\\\pL", 0},       {"\\\\\\pL", 1},
      {"\\pL", 1}, {"p\\", 0}, {"[\\p{L}\\PN]", 2}, {"\\d\\p{Greek}", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    std::string_view p = c.pattern;
    regexpParseWork w = regexpParseCost(p);
    EXPECT_EQ(w.unicodeClasses, c.classes);
    EXPECT_EQ(w.cost, p.size() * kRegexpCostPerByte + c.classes * kRegexpUnicodeClassCost);
  }
}

// What the engine lets one pattern be is its own default: a host-name
// pattern of 340,000 instructions compiles.
TEST(RegexpCache, PatternsCompileUnderTheEnginesDefaults) {
  regexpOutcome host = compileOutcome("^(?:[\\p{L}\\p{N}_.-]{1,253})$");
  EXPECT_TRUE(host.compiled) << host.err;
  EXPECT_GT(host.cost, 300'000u);
  // The parse's memory is bounded as the program's is: by its Unicode
  // classes, refused beyond kMaxRegexpUnicodeClasses before the engine
  // sees them.
  auto classes = [](size_t n) {
    std::string re = "^(?:\\p{Greek}";
    for (size_t i = 1; i < n; ++i) re += "|\\p{Greek}";
    return re + ")$";
  };
  regexpOutcome most = compileOutcome(classes(kMaxRegexpUnicodeClasses));
  EXPECT_TRUE(most.compiled) << most.err;
  regexpOutcome more = compileOutcome(classes(kMaxRegexpUnicodeClasses + 1));
  EXPECT_FALSE(more.compiled);
  EXPECT_EQ(more.err, "pattern too large - compile failed");
  EXPECT_EQ(more.cost, regexpParseCost(classes(kMaxRegexpUnicodeClasses + 1)).cost);
}

// A thread's front cache answers a repeated pattern itself, and counts as
// the shared cache would have: every lookup a request, a miss only when the
// shared cache does not hold the pattern.
TEST(RegexpFrontCache, CountsAsTheSharedCacheWould) {
  regexpCache c(1000);
  {
    regexpFrontCache front(c);
    EXPECT_TRUE(front.CompileAnchored("a+").compiled);
    EXPECT_TRUE(front.CompileAnchored("a+").compiled);
    EXPECT_EQ(front.CompileAnchored("(").err, EngineError("^(?:()$"));
    EXPECT_EQ(front.CompileAnchored("(").err, EngineError("^(?:()$"));
    EXPECT_EQ(c.Requests(), 4u);
    EXPECT_EQ(c.Misses(), 2u);
    // Another thread's front cache finds what this one stored, under the
    // anchored pattern.
    regexpFrontCache other(c);
    EXPECT_TRUE(other.CompileAnchored("a+").compiled);
    EXPECT_EQ(c.Requests(), 5u);
    EXPECT_EQ(c.Misses(), 2u);
    EXPECT_TRUE(c.Get("^(?:a+)$").has_value());
  }
  // The counts of front caches that are gone stay.
  EXPECT_EQ(c.Requests(), 6u);
  EXPECT_EQ(c.Misses(), 2u);
  EXPECT_EQ(c.Len(), 2u);
}

// After the shared cache evicts, a front cache no longer answers for what
// it held: the lookup goes to the shared cache, and misses if the pattern
// went.
TEST(RegexpFrontCache, ForgetsWhatTheSharedCacheEvicted) {
  regexpCache c(10);
  regexpFrontCache front(c);
  ASSERT_TRUE(front.CompileAnchored("01234").compiled);  // 11 bytes anchored: over the bound
  ASSERT_TRUE(front.CompileAnchored("01234").compiled);
  EXPECT_EQ(c.Misses(), 1u);
  c.Put("y", Ok());  // evicts the pattern
  ASSERT_FALSE(c.Get("^(?:01234)$").has_value());
  uint64_t misses = c.Misses();
  EXPECT_TRUE(front.CompileAnchored("01234").compiled);
  EXPECT_EQ(c.Misses(), misses + 1);
}

// Label filters go through the process cache in the form that must match
// a whole value.
TEST(RegexpCache, QueriesUseTheProcessCacheAnchored) {
  regexpCache& c = RegexpCacheInstance();
  Arena arena;
  uint64_t requests = c.Requests(), misses = c.Misses();
  ASSERT_TRUE(Parse("x{a=~\"global-[0-9]+\"} or y{b!~\"global-[0-9]+\"}", arena).ok());
  EXPECT_EQ(c.Requests() - requests, 2u);
  EXPECT_EQ(c.Misses() - misses, 1u);
  EXPECT_TRUE(c.Get("^(?:global-[0-9]+)$").has_value());
  ASSERT_TRUE(Parse("x{a=~\"(?:)\"}", arena).ok());
  EXPECT_TRUE(c.Get("^(?:(?:))$").has_value());

  Result<Expr*> e = Parse("x{a=~\"(\"}", arena);
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.status().message(),
            "cannot expand WITH expressions: invalid regexp in a=\"(\": " + EngineError("^(?:()$"));
}

// Limit 100: a full cache frees at least 10 bytes of patterns.
class RegexpCacheEviction : public ::testing::Test {
 protected:
  void Fill(int n, size_t len) {
    for (int i = 0; i < n; ++i) {
      std::string re = std::to_string(i);
      re.resize(len, 'x');
      c.Put(re, Ok());
    }
  }
  regexpCache c{100};
};

TEST_F(RegexpCacheEviction, OverTheLimitFreesATenth) {
  Fill(34, 3);  // 102 bytes
  c.Put("new", Ok());
  // Four 3-byte patterns are the fewest that make up 10 bytes.
  EXPECT_EQ(c.Len(), 34u - 4u + 1u);
  EXPECT_EQ(c.CharsCurrent(), 102u - 12u + 3u);
  EXPECT_TRUE(c.Get("new").has_value());
}

TEST_F(RegexpCacheEviction, AtTheLimitRemovesNothing) {
  Fill(10, 10);
  c.Put("new", Ok());
  EXPECT_EQ(c.Len(), 11u);
  EXPECT_EQ(c.CharsCurrent(), 103u);
}

TEST_F(RegexpCacheEviction, PatternLongerThanTheLimitIsStoredThenEvicted) {
  std::string big(150, 'a');
  c.Put(big, Ok());
  EXPECT_TRUE(c.Get(big).has_value());
  EXPECT_EQ(c.CharsCurrent(), 150u);
  c.Put("b", Ok());
  EXPECT_FALSE(c.Get(big).has_value());
  EXPECT_EQ(c.Len(), 1u);
  EXPECT_EQ(c.CharsCurrent(), 1u);
}

// Two threads that miss one pattern at once both store it; counting it
// twice would leave the second count in charsCurrent after the pattern is
// evicted, for good.
TEST_F(RegexpCacheEviction, StoringAPatternAgainCountsItOnce) {
  c.Put("abc", Ok());
  c.Put("abc", Ok());
  EXPECT_EQ(c.Len(), 1u);
  EXPECT_EQ(c.CharsCurrent(), 3u);
  // After an eviction the count is exactly the bytes of what is held.
  std::string big(150, 'a');
  c.Put(big, Ok());
  c.Put("b", Ok());
  size_t held = 0;
  for (const std::string& re : {std::string("abc"), big, std::string("b")}) {
    if (c.Get(re).has_value()) held += re.size();
  }
  EXPECT_LT(held, 154u);
  EXPECT_EQ(c.CharsCurrent(), held);
}

TEST(RegexpCacheGauges, RegisteredInOrderAndLive) {
  regexpCache& c = RegexpCacheInstance();
  metrics::Set& set = metrics::DefaultSet();
  std::vector<std::string> want = {
      "qe_cache_requests_total{type=\"promql/regexp\"}",
      "qe_cache_misses_total{type=\"promql/regexp\"}",
      "qe_cache_entries{type=\"promql/regexp\"}",
      "qe_cache_chars_current{type=\"promql/regexp\"}",
      "qe_cache_chars_max{type=\"promql/regexp\"}",
  };
  std::vector<std::string> names = set.ListMetricNames();
  EXPECT_NE(std::search(names.begin(), names.end(), want.begin(), want.end()), names.end());

  EXPECT_EQ(set.GetGauge(want[4])->Get(), 1000000);
  EXPECT_TRUE(c.Compile("gauge-live").compiled);
  EXPECT_EQ(set.GetGauge(want[0])->Get(), static_cast<double>(c.Requests()));
  EXPECT_EQ(set.GetGauge(want[1])->Get(), static_cast<double>(c.Misses()));
  EXPECT_EQ(set.GetGauge(want[2])->Get(), static_cast<double>(c.Len()));
  EXPECT_EQ(set.GetGauge(want[3])->Get(), static_cast<double>(c.CharsCurrent()));
}

// Eight threads share a cache small enough to evict all the time, each also
// through a front cache of its own, and the process cache through the
// anchored form; every outcome must still be the engine's own, and every
// lookup counted once.
TEST(RegexpCacheConcurrency, OutcomesStayRightUnderEviction) {
  std::vector<std::string> patterns;
  std::vector<std::string> errors, anchoredErrors;
  for (int i = 0; i < 64; ++i) {
    std::string n = std::to_string(i);
    patterns.push_back(i % 3 == 0 ? "(" + n : "a{" + n + "}b|c" + n);
  }
  for (const std::string& p : patterns) {
    errors.push_back(EngineError(p));
    anchoredErrors.push_back(EngineError("^(?:" + p + ")$"));
  }

  regexpCache c(60);
  constexpr int kThreads = 8, kIterations = 3000;
  std::atomic<int> wrong{0};
  auto check = [&wrong](const regexpOutcome& o, const std::string& want) {
    if (o.compiled != want.empty() || o.err != want) wrong.fetch_add(1);
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      regexpCache& shared = RegexpCacheInstance();
      regexpFrontCache front(c);
      for (int i = 0; i < kIterations; ++i) {
        size_t k = static_cast<size_t>(i * 7 + t * 13) % patterns.size();
        check(c.Compile(patterns[k]), errors[k]);
        check(front.CompileAnchored(patterns[(k + 5) % patterns.size()]),
              anchoredErrors[(k + 5) % patterns.size()]);
        if (i % 4 == 0) check(shared.Compile("^(?:" + patterns[k] + ")$"), anchoredErrors[k]);
        if (i % 64 == 0) {
          std::string w;
          metrics::DefaultSet().WritePrometheus(w);
          (void)c.Len();
          (void)c.CharsCurrent();
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();

  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(c.Requests(), 2 * uint64_t{kThreads} * kIterations);
  // Eviction forced recompiles well beyond one per pattern.
  EXPECT_GT(c.Misses(), patterns.size());
  EXPECT_LE(c.Misses(), c.Requests());
}

long PeakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Each pattern compiles to up to ~180 KB; held as programs, these 3000 take
// over 250 MiB. Measured in a process of its own, whose peak is this test's.
[[noreturn]] void CompileHeavyPatterns() {
  regexpCache c(regexpCache::kDefaultCharsLimit);
  long before = PeakRssKiB();
  size_t added = 0;
  for (const char* prefix : {"", "a", "b"}) {
    for (int n = 1000; n >= 1; --n) {
      std::string re = "^(?:" + std::string(prefix) + ".{" + std::to_string(n) + "})$";
      if (!c.Compile(re).compiled) std::_Exit(2);
      ++added;
    }
  }
  if (c.Len() != added) std::_Exit(3);
  long after = PeakRssKiB();
  std::fprintf(stderr, "peak RSS %ld KiB before, %ld KiB after %zu patterns\n", before, after,
               added);
  std::_Exit(after - before < 128 * 1024 ? 0 : 1);
}

TEST(RegexpCacheMemory, HeavyPatternsKeepNoPrograms) {
#ifdef PROMSPLIT_UNDER_SANITIZER
  GTEST_SKIP() << "the sanitizers' own memory hides the programs' size";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(CompileHeavyPatterns(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace promsplit
