// Deep input must never exhaust the call stack: every pass over the tree
// either loops (along chains of binary operations) or is bounded by the
// nesting limit. These run on a thread with a 1 MiB stack, smaller than
// any default thread stack on the platforms we support.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>

#include "base/arena.h"
#include "promql/promql.h"
#include "query/grammar/parser.h"
#include "query/rewriting/expand.h"
#include "support/split_support.h"

namespace promsplit {
namespace {

using support::Outcome;
using support::Repeat;

Outcome SplitOnSmallStack(const std::string& query, size_t stackBytes = 1 << 20) {
  return support::SplitOnStack(query, stackBytes);
}

constexpr size_t kMiB = 1 << 20;

// Sanitizers make every frame several times larger: the deepest accepted
// queries need a larger stack, and on a 1 MiB stack the stack guard may
// stop a megabyte of nesting before the nesting limit does.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif
constexpr size_t kAcceptStack = kSanitized ? 8 * kMiB : kMiB;
const std::string kTooDeep = "query is nested deeper than 1000 levels";
const std::string kStackMessage = "query is nested too deeply for the stack of the calling thread";

TEST(Nesting, MegabyteInputsFailCleanly) {
  struct Case {
    std::string name, query, wantPrefix;
  } cases[] = {
      {"parens", Repeat("(", kMiB), kTooDeep},
      {"minus", Repeat("-", kMiB), kTooDeep},
      {"plus", Repeat("+", kMiB), kTooDeep},
      {"calls", Repeat("f(", kMiB / 2), kTooDeep},
      {"power", Repeat("2^", kMiB / 2) + "2", kTooDeep},
      {"at", Repeat("x @ (", kMiB / 5), kTooDeep},
      {"with", Repeat("with (a = ", kMiB / 10), "withArgExpr: cannot parse"},
      {"open chain", Repeat("a+", kMiB / 2), "singleExpr: unexpected token \"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome out = SplitOnSmallStack(c.query);
    EXPECT_FALSE(out.ok);
    bool want = out.text.find(c.wantPrefix) != std::string::npos;
    if (kSanitized && c.wantPrefix == kTooDeep) {
      want = want || out.text.find(kStackMessage) != std::string::npos;
    }
    EXPECT_TRUE(want) << out.text.substr(0, 200);
  }
}

TEST(Nesting, LongChainsParse) {
  // Chains grow along left operands and are walked with loops, so their
  // length is bounded by nothing but memory.
  struct Case {
    std::string name, query;
  } cases[] = {
      {"plus", Repeat("a+", kMiB / 2) + "a"},
      {"or", Repeat("a or ", 2000) + "a"},
      {"strings", Repeat("(\"a\")+", 100000) + "\"a\""},
      {"numbers", Repeat("1+", kMiB / 2) + "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome out = SplitOnSmallStack(c.query);
    EXPECT_TRUE(out.ok) << out.text.substr(0, 200);
  }
}

TEST(Nesting, DeepestAcceptedNestingFitsTheStack) {
  const size_t depth = kMaxNestingDepth - 1;
  std::string shapes[] = {
      Repeat("(", depth) + "a" + Repeat(")", depth),
      Repeat("-", depth) + "a",
      Repeat("f(", depth) + "a" + Repeat(")", depth),
      Repeat("2^", depth / 2) + "2",
      Repeat("x @ (", depth / 2) + "1" + Repeat(")", depth / 2),
      Repeat("sum(rate(", depth / 2) + "x[5m]" + Repeat("))", depth / 2),
      Repeat("with (a = ", depth / 2) + "1) a" + Repeat(") a", depth / 2 - 1),
      Repeat("a or (", depth / 2) + "b" + Repeat(")", depth / 2),
  };
  for (const std::string& q : shapes) {
    SCOPED_TRACE(q.substr(0, 40));
    Outcome out = SplitOnSmallStack(q, kAcceptStack);
    EXPECT_TRUE(out.ok) << out.text.substr(0, 300);
    // On a tiny stack the same queries fail cleanly instead of crashing.
    Outcome tiny = SplitOnSmallStack(q, 64 * 1024);
    EXPECT_FALSE(tiny.ok);
    EXPECT_NE(tiny.text.find("query is nested too deeply for the stack of the calling thread"),
              std::string::npos)
        << tiny.text.substr(0, 200);
  }
}

TEST(Nesting, ExpansionBombsFail) {
  std::string doubling = "WITH (a0 = x";
  for (int i = 1; i <= 40; ++i) {
    doubling +=
        ", a" + std::to_string(i) + " = a" + std::to_string(i - 1) + " + a" + std::to_string(i - 1);
  }
  doubling += ") a40";
  std::string calls = "WITH (f(x) = x + x) " + Repeat("f(", 40) + "y" + Repeat(")", 40);
  std::string strings = "WITH (s0 = \"" + std::string(1000, 'x') + "\"";
  for (int i = 1; i <= 40; ++i) {
    strings +=
        ", s" + std::to_string(i) + " = s" + std::to_string(i - 1) + " + s" + std::to_string(i - 1);
  }
  strings += ") s40";
  // One string, shared by every place that uses it, would still be written
  // out at each place: 2,000 uses of 64 KiB.
  std::string shared =
      "WITH (s = \"" + std::string(64 * 1024, 'x') + "\") f(" + Repeat("s, ", 2000) + "s)";
  for (const std::string& q : {doubling, calls, strings, shared}) {
    SCOPED_TRACE(q.substr(0, 60));
    Outcome out = SplitOnSmallStack(q);
    EXPECT_FALSE(out.ok);
    EXPECT_NE(out.text.find("WITH templates expand to more than"), std::string::npos) << out.text;
  }
}

}  // namespace
}  // namespace promsplit
