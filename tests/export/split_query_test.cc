// The front ends' entry point: what SplitQuery adds to the C boundary's two
// texts is the canonical text of the whole query and where a parse stopped.
#include "export/split_query.h"

#include <gtest/gtest.h>

#include <string>

namespace promsplit {
namespace {

TEST(SplitQuery, SuccessGivesTheDocumentAndTheCanonicalText) {
  SplitOutcome out;
  SplitQuery("rate(x[5m])>1   and up", &out);
  ASSERT_TRUE(out.ok) << out.message;
  EXPECT_EQ(out.code, "(rate(x[5m]) > 1) and up");
  EXPECT_TRUE(out.document.ends_with(R"("code":"(rate(x[5m]) \u003e 1) and up"})"));
  EXPECT_EQ(out.message, "");
  EXPECT_EQ(out.offset, kNoOffset);
}

TEST(SplitQuery, FailureGivesWhereTheParseStopped) {
  struct Case {
    std::string query;
    size_t offset;
  };
  const Case cases[] = {
      {"rate(x[5m] > 1", 14},         // the end of the input
      {"a b", 2},                     // unparsed data left
      {"a + $", 4},                   // a token that cannot be scanned
      {"$x", 0},                      // ... as the first token
      {"  ", 2},                      // nothing at all
      {"sum(x) by (job) foo", 16},    // after a complete expression
      {"rate(x[5m] # why\n", 17},     // the end, after a comment
      {"rate(x[5m] # why", 11},       // a comment that ends the input
      {"x{a=\"b\" + 1}", 8},          // the token in front of one pushed back
      {"sum(x)\n  by (job) (y", 18},  // line breaks count as bytes
      {"x{a=\"b", 4},                 // an unterminated string
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    SplitOutcome out;
    SplitQuery(c.query, &out);
    ASSERT_FALSE(out.ok);
    EXPECT_FALSE(out.message.empty());
    EXPECT_EQ(out.offset, c.offset) << out.message;
  }
}

TEST(SplitQuery, ErrorsOfExpansionHaveNoPlace) {
  for (const char* q : {"with (f(x) = x) f(1, 2)", "x{a=~\"(\"}"}) {
    SCOPED_TRACE(q);
    SplitOutcome out;
    SplitQuery(q, &out);
    ASSERT_FALSE(out.ok);
    EXPECT_EQ(out.offset, kNoOffset) << out.message;
  }
}

TEST(SplitQuery, AMessageNeverHoldsANul) {
  SplitOutcome out;
  SplitQuery(std::string("x{a=~\"\\x00(\"}"), &out);
  ASSERT_FALSE(out.ok);
  EXPECT_EQ(out.message.find('\0'), std::string::npos);
  EXPECT_NE(out.message.find("\\x00"), std::string::npos) << out.message;
}

}  // namespace
}  // namespace promsplit
