/*
 * Checks a metric set of gauges whose values come from callbacks: names keep registration order,
 * lookup needs the full name with labels, values are read live on each call, two sets never share
 * names, misuse ends the process with a BUG message, and a gauge writes its value in Prometheus
 * text form.
 */
#include "metrics/set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace promsplit::metrics {
namespace {

TEST(MetricSet, KeepsRegistrationOrderAndReadsLive) {
  auto set = NewSet();
  double v = 1;
  set->NewGauge("b_second", [] { return 2.0; });
  // The callback captures v by reference, so setting v to 7 later changes what the gauge reports
  // without registering it again.
  set->NewGauge(R"(a_first{x="y"})", [&v] { return v; });
  EXPECT_EQ(set->ListMetricNames(), (std::vector<std::string>{"b_second", R"(a_first{x="y"})"}));

  Gauge* g = set->GetGauge(R"(a_first{x="y"})");
  ASSERT_NE(g, nullptr);
  v = 7;
  EXPECT_EQ(g->Get(), 7);
  // Lookup matches the whole registered string, labels included; the bare name "a_first" finds
  // nothing.
  EXPECT_EQ(set->GetGauge("a_first"), nullptr);

  std::string out;
  set->WritePrometheus(out);
  EXPECT_EQ(out, "b_second 2\na_first{x=\"y\"} 7\n");
}

TEST(MetricSet, SeparateSetsDoNotShareNames) {
  auto s1 = NewSet();
  auto s2 = NewSet();
  s1->NewGauge("same", [] { return 1.0; });
  s2->NewGauge("same", [] { return 2.0; });
  EXPECT_EQ(s2->GetGauge("same")->Get(), 2);
}

using MetricSetDeathTest = ::testing::Test;

TEST_F(MetricSetDeathTest, ProgrammingErrorsEndTheProcess) {
  // The threadsafe style runs each death statement in a freshly started copy of the test binary,
  // so registrations made there never reach this process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        auto set = NewSet();
        set->NewGauge("x", [] { return 1.0; });
        set->NewGauge("x", [] { return 2.0; });
      },
      R"(BUG: metric "x" is already registered)");
  // The validator's message is passed through after the name; braces are escaped because
  // EXPECT_DEATH reads its text as a regular expression.
  EXPECT_DEATH(NewSet()->NewGauge("foo{a=b}", [] { return 1.0; }),
               R"(BUG: invalid metric name "foo\{a=b\}": missing starting `"` for "a" value; )"
               R"(tail="b")");
  EXPECT_DEATH(NewSet()->NewGauge("ok", nullptr), "BUG: f cannot be nil");
}

// Starting from "prev\n" shows that marshalTo appends a "name value" line and leaves earlier text
// alone.
std::string Marshal(double v) {
  std::string w = "prev\n";
  Gauge g([v] { return v; });
  g.marshalTo("name", w);
  return w;
}

// Whole numbers that fit in a signed 64-bit integer print as integers (-0 prints 0, -2^63
// exactly); 2^63 does not fit and gets exponent form, as 1234567.5 gives 1.2345675e+06.
TEST(GaugeMarshal, IntegersExactlyElseNumberFormat) {
  struct Case {
    double v;
    const char* want;
  } cases[] = {
      {3, "name 3\n"},
      {0, "name 0\n"},
      {-0.0, "name 0\n"},
      {-42, "name -42\n"},
      {1e15, "name 1000000000000000\n"},
      {-9223372036854775808.0, "name -9223372036854775808\n"},
      {0.5, "name 0.5\n"},
      {1234567.5, "name 1.2345675e+06\n"},
      {9223372036854775808.0, "name 9.223372036854776e+18\n"},
      {1e300, "name 1e+300\n"},
      {std::numeric_limits<double>::quiet_NaN(), "name NaN\n"},
      {std::numeric_limits<double>::infinity(), "name +Inf\n"},
      {-std::numeric_limits<double>::infinity(), "name -Inf\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Marshal(c.v), std::string("prev\n") + c.want) << c.v;
}

TEST(GaugeMarshal, AsksTheCallbackOncePerRead) {
  int calls = 0;
  // Each marshalTo calls the callback exactly once, so two writes record 1 and then 2.
  Gauge g([&calls] { return static_cast<double>(++calls); });
  std::string w;
  g.marshalTo("n", w);
  g.marshalTo("n", w);
  EXPECT_EQ(w, "n 1\nn 2\n");
}

}  // namespace
}  // namespace promsplit::metrics
