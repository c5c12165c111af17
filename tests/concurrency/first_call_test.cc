// The very first calls into the library come from eight threads at once, so
// that they race everything that is built on first use: the built-in
// templates (parsed by whichever call reaches expansion first), each
// thread's scratch state, and the regexp cache filling from empty. This
// executable holds only this test, so nothing in the process has called
// the library before the threads start.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "promsplit.h"
#include "support/c_boundary.h"

namespace {

using promsplit::support::Call;
using promsplit::support::CallOutcome;

// The first query of every thread reaches expansion, half of them through
// a built-in template. After those: repeated and distinct queries, with
// and without WITH blocks, regexps that compile and fail (also the same
// pattern from several threads at once), and failures of every stage.
std::vector<std::string> Queries() {
  std::vector<std::string> q = {
      R"(ru(free, max) > 0.5 or ttf(x) < 3600)",
      R"(up == 1 and on(job) group_left(team) owners)",
      R"(alias(median_over_time(x[1h]), "m") > 1 unless range_median(y))",
      R"(x{job=~"api|web"} > 1 or y{path!~"/v[0-9]+/.*"})",
      R"(with (f(a) = rate(a[5m]) > 1, g = {env="prod"}) f(x{g}) or f(y{g}))",
      R"(with (l = (job, instance)) sum(x) by (l) > 2 and on(l) y)",
      R"(with (ru = 5) ru + alias(z, "q"))",
      R"(x{job=~"("} or y)",
      R"(x{job=~"a{1000}{1000}"})",
      "sum(a",
      "a b",
      "",
      "1 > 2 or a",
      "histogram_quantile(0.9, sum(rate(h_bucket[5m])) by (le)) > 0.5",
  };
  for (int i = 0; i < 120; ++i) {
    std::string n = std::to_string(i);
    q.push_back("rate(m" + n + "{job=~\"j" + n + ".*|k\"}[5m]) > " + n + " or with (f(a) = a * " +
                n + ") f(ru(u" + n + ", v))");
    q.push_back("x{l=~\"" + std::string(1 + i % 7, 'a') + "|b\"} > 1 and y");  // repeats
  }
  return q;
}

TEST(FirstCallConcurrency, RacingFirstCallsMatchSingleThreadedResults) {
  const std::vector<std::string> queries = Queries();
  promsplit::support::ExpectThreadsAgree(queries, 8, 10, /*startTogether=*/true);
  // Every outcome is a document or a message, never both.
  for (const std::string& q : queries) {
    CallOutcome o = Call(q);
    EXPECT_NE(o.doc.empty(), o.err.empty()) << q;
  }
}

}  // namespace
