// Faults found by fuzzing and hostile-input testing, one test each.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

#include "base/arena.h"
#include "promql/promql.h"
#include "support/split_support.h"

namespace promsplit {
namespace {

using support::Outcome;
using support::Repeat;
using support::Split;
using support::SplitOnStack;

// The built-in templates are parsed by the first call that needs them.
// When that call ran on a thread whose stack was too small for the parse,
// the stack guard stopped it, and the failure was taken for a broken
// built-in text: the process was aborted ("BUG: cannot parse ..."). It must
// fail that call only, and a later call on a larger stack must succeed.
// Stacks grow until a call succeeds, so that one of them is large enough
// for the query but not for the templates, whatever the build's frames.
// Exits 0 when all of that held.
[[noreturn]] void GrowStacksUntilTheTemplatesParse() {
  const std::string stackMessage = "query is nested too deeply for the stack of the calling thread";
  bool failedInExpansion = false;
  bool otherFailure = false;
  Outcome o;
  for (size_t kib = 16; kib <= 1024 && !o.ok; kib += 4) {
    o = SplitOnStack("ru(a, b) > 1", kib * 1024);
    if (o.ok) break;
    if (o.text == "cannot expand WITH expressions: " + stackMessage) {
      failedInExpansion = true;
    } else if (o.text.find(stackMessage) == std::string::npos) {
      otherFailure = true;
    }
  }
  bool ok = failedInExpansion && !otherFailure && o.ok &&
            o.text.find("clamp_min(b, 0)") != std::string::npos;
  std::exit(ok ? 0 : 1);
}

// Needs a process in which nothing has parsed the templates yet: the death
// test runs in a freshly started copy of this program.
TEST(RegressionDeathTest, BuiltinTemplatesFirstNeededOnATinyStack) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(GrowStacksUntilTheTemplatesParse(), testing::ExitedWithCode(0), "");
}

// Messages of WITH expansion quote expanded trees, in which every binary
// operation that expansion rebuilt stands in one-element parentheses. The
// renderer walked a left chain with a loop only when nothing stood between
// its links, so quoting an expanded chain recursed once per operator: with
// 200,000 terms the call overflowed an 8 MiB stack and took the process
// down. Found by fuzzing on a small stack. Each message site once, on a
// 1 MiB thread, with short chains for the exact text.
TEST(Regression, MessagesQuoteLongExpandedChains) {
  const std::string prefix = "cannot expand WITH expressions: ";
  struct Case {
    std::string name, head, op, tail, want;  // want: the message for 3 operators
  } cases[] = {
      {"modifier list argument", "with (g(l) = sum(x) by (l)) g((", " > ", "))",
       R"m(cannot use "((((a > a) > a) > a))" instead of "l" in [l])m"},
      {"string template", "with (s = ", " + ", ") x{l=s}",
       R"m("s" must be string expression; got "(((a + a) + a) + a)")m"},
      {"filters template", "with (f = ", " + ", ") x{f}",
       R"m("f" must be filters expression inside "{}"; got "(((a + a) + a) + a)")m"},
      {"selector template", "with (t = ", " + ", R"() t{job="x"})",
       R"m(cannot expand "t{job=\"x\"}" to non-metric expression "(((a + a) + a) + a)")m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto query = [&c](size_t ops) { return c.head + Repeat("a" + c.op, ops) + "a" + c.tail; };
    Outcome small = Split(query(3));
    EXPECT_FALSE(small.ok);
    EXPECT_EQ(small.text, prefix + c.want);
    constexpr size_t kOps = 200000;
    Outcome big = SplitOnStack(query(kOps), 1 << 20);
    EXPECT_FALSE(big.ok);
    EXPECT_EQ(big.text.substr(0, prefix.size()), prefix);
    EXPECT_NE(big.text.find(Repeat("(", kOps)), std::string::npos);
  }
}

}  // namespace
}  // namespace promsplit
