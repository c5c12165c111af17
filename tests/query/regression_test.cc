// Faults found by fuzzing and hostile-input testing, one test each.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "promql/promql.h"
#include "query/arena.h"

namespace promsplit {
namespace {

struct Outcome {
  bool ok = false;
  std::string text;  // the document or the message
};

Outcome Split(const std::string& query) {
  Arena arena;
  std::string doc;
  Status st = promql::SplitBinaryOp(query, arena, &doc);
  return st.ok() ? Outcome{true, doc} : Outcome{false, std::string(st.message())};
}

Outcome SplitOnStack(const std::string& query, size_t stackBytes) {
  struct Call {
    const std::string& query;
    Outcome out;
  } call{query, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stackBytes);
  pthread_t t;
  auto run = [](void* arg) -> void* {
    auto* c = static_cast<Call*>(arg);
    c->out = Split(c->query);
    return nullptr;
  };
  if (pthread_create(&t, &attr, run, &call) != 0) std::abort();
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
  return call.out;
}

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

}  // namespace
}  // namespace promsplit
