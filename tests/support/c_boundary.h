// Calling the library through its two C functions, as a caller does: for
// the suites that test the shared library itself.
#ifndef PROMSPLIT_TESTS_SUPPORT_C_BOUNDARY_H_
#define PROMSPLIT_TESTS_SUPPORT_C_BOUNDARY_H_

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "promsplit.h"

namespace promsplit::support {

// The result of one call, copied out; both blocks are released once.
struct CallOutcome {
  std::string doc, err;
  bool operator==(const CallOutcome&) const = default;
};

inline CallOutcome CallRaw(char* query) {
  SplitBinaryOpResult r = SplitBinaryOp(query);
  EXPECT_NE(r.r0, nullptr);
  EXPECT_NE(r.r1, nullptr);
  if (r.r0 == nullptr || r.r1 == nullptr) return {};
  CallOutcome o{r.r0, r.r1};
  EXPECT_TRUE(o.doc.empty() != o.err.empty()) << "doc: " << o.doc << "\nerr: " << o.err;
  FreeString(r.r0);
  FreeString(r.r1);
  return o;
}

inline CallOutcome Call(std::string_view query) {
  std::vector<char> buf(query.begin(), query.end());
  buf.push_back('\0');
  return CallRaw(buf.data());
}

// Runs the queries on `threads` threads for `rounds` rounds, each thread
// walking the list from a starting point of its own (query 0 or 1 in the
// first round when startTogether: the threads then also wait for each
// other, so that their first calls race), and expects every outcome to be
// the one a single thread gets afterwards.
inline void ExpectThreadsAgree(const std::vector<std::string>& queries, int threads, int rounds,
                               bool startTogether) {
  std::vector<std::vector<CallOutcome>> got(static_cast<size_t>(threads),
                                            std::vector<CallOutcome>(queries.size()));
  std::atomic<int> waiting{threads};
  std::atomic<int> inconsistent{0};
  std::vector<std::thread> running;
  for (int t = 0; t < threads; ++t) {
    running.emplace_back([&, t] {
      if (startTogether) {
        waiting.fetch_sub(1);
        while (waiting.load() > 0) std::this_thread::yield();
      }
      for (int round = 0; round < rounds; ++round) {
        size_t start = startTogether && round == 0 ? static_cast<size_t>(t % 2)
                                                   : static_cast<size_t>(t * 37 + round * 11);
        for (size_t k = 0; k < queries.size(); ++k) {
          size_t i = (start + k) % queries.size();
          CallOutcome o = Call(queries[i]);
          auto& mine = got[static_cast<size_t>(t)][i];
          if (round == 0) {
            mine = std::move(o);
          } else if (!(o == mine)) {
            ++inconsistent;
          }
        }
      }
    });
  }
  for (std::thread& th : running) th.join();
  EXPECT_EQ(inconsistent.load(), 0);
  for (size_t i = 0; i < queries.size(); ++i) {
    SCOPED_TRACE(queries[i]);
    CallOutcome want = Call(queries[i]);
    for (int t = 0; t < threads; ++t) {
      ASSERT_EQ(got[static_cast<size_t>(t)][i], want) << "thread " << t;
    }
  }
}

}  // namespace promsplit::support

#endif  // PROMSPLIT_TESTS_SUPPORT_C_BOUNDARY_H_
