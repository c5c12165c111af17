// The facts library through its C interface, beside the library whose
// document and messages it repeats.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "promsplit_facts.h"
#include "support/c_boundary.h"

namespace {

using promsplit::support::Call;

// Covers the facts entry point end to end: the version, a successful split, releasing twice and
// releasing null, a syntax error, an expansion error, and a null query.
TEST(FactsExport, VersionDocumentFactsAndErrors) {
  EXPECT_EQ(PromsplitFactsVersion(), PROMSPLIT_FACTS_VERSION);

  const char* q = "sum(rate(x[5m])) > bool 1 or up";
  PromsplitFacts r = PromsplitSplitFacts(q);
  // The facts call must give byte for byte the document that the plain C boundary gives for the
  // same query.
  EXPECT_EQ(r.document, Call(q).doc);
  // Facts run outermost first. Spans are half-open byte ranges: "m" is the whole 31-byte query,
  // the number 1 sits at bytes 24 to 25, and "up" at 29 to 31. Only the comparison carries "bool"
  // true.
  EXPECT_STREQ(r.facts, R"([{"kind":"logical","span":[0,31],"metrics":["up","x"],"bool":false},)"
                        R"({"kind":"comparison","span":[0,25],"metrics":["x"],"bool":true},)"
                        R"({"kind":"aggregation","span":[0,16],"metrics":["x"],"bool":false},)"
                        R"({"kind":"number","span":[24,25],"metrics":[],"bool":false},)"
                        R"({"kind":"selector","span":[29,31],"metrics":["up"],"bool":false}])");
  EXPECT_STREQ(r.message, "");
  EXPECT_STREQ(r.hint, "");
  EXPECT_EQ(r.stop, -1);
  EXPECT_EQ(r.error_begin, -1);
  PromsplitFreeFacts(&r);
  // Releasing nulls the pointers, so the second release below finds nothing left to free.
  EXPECT_EQ(r.document, nullptr);
  PromsplitFreeFacts(&r);  // released before: nothing
  PromsplitFreeFacts(nullptr);

  // A syntax error: the stop, and the hint naming the open bracket.
  r = PromsplitSplitFacts("sum(rate(x[5m])");
  EXPECT_STREQ(r.document, "");
  EXPECT_STREQ(r.facts, "");
  EXPECT_EQ(r.message, Call("sum(rate(x[5m])").err);
  EXPECT_STREQ(r.hint, R"h(the "(" at 1:4 is never closed: the query ends before its ")")h");
  // 15 is the query's length: the parse stopped at the end, and the error place collapses to that
  // point.
  EXPECT_EQ(r.stop, 15);
  EXPECT_EQ(r.error_begin, 15);
  EXPECT_EQ(r.error_end, 15);
  PromsplitFreeFacts(&r);

  // An error of expansion: no stop, the label filter as its place.
  r = PromsplitSplitFacts(R"(x{a=~"("})");
  EXPECT_EQ(r.message, Call(R"(x{a=~"("})").err);
  EXPECT_EQ(r.stop, -1);
  // The span from 2 to 8 covers exactly a=~"(", the filter whose pattern fails.
  EXPECT_EQ(r.error_begin, 2);
  EXPECT_EQ(r.error_end, 8);
  PromsplitFreeFacts(&r);

  // NULL is the empty query.
  r = PromsplitSplitFacts(nullptr);
  EXPECT_EQ(r.message, Call("").err);
  PromsplitFreeFacts(&r);
}

// Eight threads split distinct queries at once, and each must always get facts naming its own
// metric.
TEST(FactsExportConcurrency, ThreadsGetTheirOwnFacts) {
  std::vector<std::thread> threads;
  std::vector<int> wrong(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &wrong] {
      std::string name = "m";
      name += std::to_string(t);
      std::string q = name;
      q += " > 1";
      std::string want = R"([{"kind":"comparison","span":[0,6],"metrics":[")";
      want += name;
      want += R"("],"bool":false},)";
      for (int i = 0; i < 200; ++i) {
        PromsplitFacts r = PromsplitSplitFacts(q.c_str());
        // rfind at position 0 is a prefix test.
        if (std::string(r.facts).rfind(want, 0) != 0) ++wrong[static_cast<size_t>(t)];
        PromsplitFreeFacts(&r);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(wrong, std::vector<int>(8, 0));
}

}  // namespace
