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

namespace {

struct Outcome {
  std::string doc, err;
  bool operator==(const Outcome&) const = default;
};

Outcome Call(const std::string& query) {
  std::string buf = query;
  SplitBinaryOpResult r = SplitBinaryOp(buf.data());
  Outcome o{r.r0, r.r1};
  FreeString(r.r0);
  FreeString(r.r1);
  return o;
}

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
  constexpr int kThreads = 8;
  constexpr int kRounds = 10;
  std::vector<std::vector<Outcome>> got(kThreads, std::vector<Outcome>(queries.size()));
  std::atomic<int> waiting{kThreads};
  std::atomic<int> inconsistent{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Every thread spins until all are ready, so the first calls start
      // together instead of in thread-creation order.
      waiting.fetch_sub(1);
      while (waiting.load() > 0) std::this_thread::yield();
      // Round 0 starts at query 0 or 1 (a built-in template, a plain
      // expansion); later rounds start elsewhere in the list.
      for (int round = 0; round < kRounds; ++round) {
        size_t start =
            round == 0 ? static_cast<size_t>(t % 2) : static_cast<size_t>(t * 37 + round * 11);
        for (size_t k = 0; k < queries.size(); ++k) {
          size_t i = (start + k) % queries.size();
          Outcome o = Call(queries[i]);
          if (round == 0) {
            got[t][i] = std::move(o);
          } else if (!(o == got[t][i])) {
            ++inconsistent;
          }
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(inconsistent.load(), 0);
  for (size_t i = 0; i < queries.size(); ++i) {
    SCOPED_TRACE(queries[i]);
    Outcome want = Call(queries[i]);
    EXPECT_NE(want.doc.empty(), want.err.empty());
    for (int t = 0; t < kThreads; ++t) ASSERT_EQ(got[t][i], want) << "thread " << t;
  }
}

}  // namespace
