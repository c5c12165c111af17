// The checker of what Prometheus 2.42 refuses: each case names the text its
// problem is placed on and words of its message. Whether promtool gives the
// same verdict is the promtool test's (tests/cli/test_check_rules.py).
#include "compat/prometheus_check.h"

#include <gtest/gtest.h>

#include <string>

#include "compat/prometheus_names.h"

namespace promsplit::compat {
namespace {

// A null at and message mean the query must pass with no problem at all.
struct Case {
  const char* query;
  const char* at;       // the text the first problem is placed on
  const char* message;  // words of its message
};

// For a failing query, the first problem's byte offsets are cut out of the query and compared to
// at, and message only has to appear somewhere in the full text. For example "rate(hi)" must
// report begin 5 and end 7, the span "hi".
TEST(PrometheusCheckTest, PlacesEachProblemOnItsConstruct) {
  const Case cases[] = {
      {"rate(hi)", "hi", "`rate` wants a range vector: write `rate(hi[5m])`"},
      {"sum(rate(x[5m])) by (job) > on(job) rate(y)", "y", "write `rate(y[5m])`"},
      {"vector(up)", "up", "`vector` wants a scalar, not an instant vector"},
      {"label_replace(x, \"a\", \"b\", \"c\", 1)", "1", "as argument 5, not a scalar"},
      {"round(x, 1, 2)", "round(x, 1, 2)", "takes at most 2 arguments, not 3"},
      {"abs()", "abs()", "takes 1 argument, not 0"},
      {"RATE(x[5m])", "RATE", "lower case: write `rate`"},
      {"mad_over_time(x[5m])", "mad_over_time", "2.42 has no function"},
      {"median(x)", "median", "no aggregation `median`"},
      {"topk(x, y)", "x", "`topk` wants a scalar as its parameter"},
      {"count_values(1, x)", "1", "wants a string as its parameter"},
      {"sum(x[5m])", "x[5m]", "aggregates an instant vector, not a range vector"},
      {"sum(x) limit 5", "limit", "no `limit`"},
      {"rate(x[5m]) keep_metric_names", "keep_metric_names", "no `keep_metric_names`"},
      {"x if y", "if", "no operator `if`"},
      {"x default 0", "default", "no operator `default`"},
      {"1 and 2", "and", "joins instant vectors, not scalars"},
      {"vector(1 > 2)", ">", "compares two scalars only with `bool`"},
      {"x[5m] + 1", "+", "not a range vector"},
      {"-x[5m]", "-x[5m]", "not a range vector"},
      {"x > on(a) group_left(a) y", ">", "the label `a` in both"},
      {"rate(sum(x)[5m])", "sum(x)[5m]", "write `sum(x)[5m:]`"},
      {"rate(x[5m]) offset 1h", "offset", "only after a selector"},
      {"x @ (1 + 2)", "1 + 2", "takes a number"},
      {"rate(x[5m]) @ 100", "@", "only after a selector"},
      {"x[1h1h]", "1h1h", "is no Prometheus duration"},
      {"x[1.5h]", "1.5h", "is no Prometheus duration"},
      {"x[5i]", "5i", "is no Prometheus duration"},
      {"x[300]", "300", "is no Prometheus duration"},
      {"x[0s]", "0s", "greater than 0"},
      {"x offset -1h30m", nullptr, nullptr},
      {"x + 5m", "5m", "no duration as a value"},
      {"0b101 + x", "0b101", "binary numbers such as `0b101`: write `5`"},
      {"0o17 + x", "0o17", "octal numbers such as `0o17`: write `15`"},
      {"foo\\-bar", "foo\\-bar", "no backslash escapes"},
      {"x.y", "x.y", "no `.` in names"},
      {"x{a:b=\"c\"}", "x{a:b=\"c\"}", "no label name `a:b`"},
      {"x{__name__=\"y\"}", "__name__", "a metric name given twice"},
      {"{job=\"\"}", "{job=\"\"}", "at least one filter"},
      {"{job=~\"a|\"}", "{job=~\"a|\"}", "at least one filter"},
      {"label_replace(x, \"a\", \"b\" + \"c\", \"d\", \"e\")", "\"b\" + \"c\"", "joins no strings"},
      {"(x, y)", "(x, y)", "no lists in parentheses"},
      {"x @ NaN", "NaN", "takes a time within the years"},
      {"x @ -9223372036854775808", "-9223372036854775808", "takes a time within the years"},
      {"x{a=\"\xef\xbf\xbd\"}", "\"\xef\xbf\xbd\"", "holding U+FFFD"},
      {"group_left", "group_left", "a keyword of Prometheus"},
      {"with (f(m) = rate(m[5m])) f(x)", "with", "no WITH templates"},
      {"sum(with (c = up) c)", "with", "no WITH templates"},
      {"median_over_time(x[5m]) > 1", "median_over_time(x[5m])", "`median_over_time` is one"},
      {"ru(a, b) > 90", "ru(a, b)", "`ru` is one"},
      {"alias(x, \"y\")", "alias(x, \"y\")", "`alias` is one"},
      // What Prometheus 2.42 reads as it is.
      {"histogram_quantile(0.9, sum(rate(x[5m])) by (le)) > bool 1", nullptr, nullptr},
      {"x atan2 y unless ignoring(a) z", nullptr, nullptr},
      {"label_join(x, \"a\", \",\", \"b\", \"c\")", nullptr, nullptr},
      {"days_in_month() and round(x) and clamp(x, 0, 1)", nullptr, nullptr},
      {"x offset 5m @ 100 and x @ start() and x @ -1 and max_over_time(x[1h30m:1m])", nullptr,
       nullptr},
      {"0x1F + 017 + 1e3 + .5 + Inf - NaN + x # a comment", nullptr, nullptr},
      {"SUM(x) BY (a) AND count_values(\"v\", x) OR topk(3, x)", nullptr, nullptr},
      {"{__name__=~\"a.*\"} or {a!=\"\"} or x{a=~\".*\"}", nullptr, nullptr},
      {"1 + on() 2 > bool 3", nullptr, nullptr},
      {"(foo + bar{a=\"b\"} @ 1234)[5m:] @ 1603775019", nullptr, nullptr},
      {"label_replace(x, 'a', `b`, \"c\", \"d\")", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // Copied to a std::string so the reported offsets can be cut out with substr.
    std::string q = c.query;
    std::vector<CompatProblem> problems = CheckForPrometheus(q);
    if (c.at == nullptr) {
      // The streamed text is built only when the expectation fails, which is when problems holds
      // an entry, so problems[0] exists whenever it is read.
      EXPECT_TRUE(problems.empty()) << q << ": " << problems[0].message;
      continue;
    }
    // ASSERT ends the whole test on an empty list, so problems[0] below is never read from an
    // empty vector; the remaining cases are skipped then.
    ASSERT_FALSE(problems.empty()) << q;
    const CompatProblem& p = problems[0];
    // begin and end are byte offsets into q with end exclusive, so end minus begin is the length
    // of the span.
    EXPECT_EQ(q.substr(p.begin, p.end - p.begin), c.at) << q << ": " << p.message;
    // A substring search, so each case pins a fragment of the message and the rest of the wording
    // can change.
    EXPECT_NE(p.message.find(c.message), std::string::npos) << q << ": " << p.message;
  }
}

// A query that does not parse gives an empty list: an unclosed call and the empty string both
// report nothing here.
TEST(PrometheusCheckTest, QueriesThatDoNotParseAreTheSplitsToReport) {
  EXPECT_TRUE(CheckForPrometheus("rate(x[5m]").empty());
  EXPECT_TRUE(CheckForPrometheus("").empty());
}

// A chain of 50001 "or" operators with only the last operand wrong: exactly one problem must come
// back, placed on "y", and the checker must get through the chain without running out of stack.
TEST(PrometheusCheckTest, LongChainsAreWalkedWithoutRecursion) {
  std::string q = "x";
  // Each step adds five bytes, so the query reaches about 250000 bytes.
  for (int i = 0; i < 50000; ++i) q += " or x";
  q += " or rate(y)";
  std::vector<CompatProblem> problems = CheckForPrometheus(q);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(q.substr(problems[0].begin, problems[0].end - problems[0].begin), "y");
}

// Valid texts give their length in milliseconds: 1h30m is 3600000 + 1800000 = 5400000, and 1y2w is
// 365 + 14 = 379 days, 379 * 86400000 = 32745600000. Units out of order or repeated, fractions,
// signs, an upper-case M, a bare number other than 0, the empty text and unknown units are all
// refused.
TEST(PrometheusNamesTest, DurationsAsPrometheusReadsThem) {
  const struct {
    const char* text;
    bool valid;
    uint64_t millis;
  } cases[] = {
      {"0", true, 0},
      {"0s", true, 0},
      {"5m", true, 300000},
      {"1h30m", true, 5400000},
      {"1y2w", true, 32745600000},
      {"1s500ms", true, 1500},
      {"5ms", true, 5},
      {"30m1h", false, 0},
      {"1h1h", false, 0},
      {"1.5h", false, 0},
      {"-5m", false, 0},
      {"5M", false, 0},
      {"300", false, 0},
      {"", false, 0},
      {"5mm", false, 0},
      {"1i", false, 0},
  };
  for (const auto& c : cases) {
    // millis is compared only for valid texts, so what the parser leaves in it on failure is not
    // checked.
    uint64_t millis = 0;
    EXPECT_EQ(ParsePrometheusDuration(c.text, &millis), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(millis, c.millis) << c.text;
    }
  }
  // As the cases show, metric names may hold colons but not braces or a leading digit, and label
  // names refuse both dashes and colons.
  EXPECT_TRUE(IsPrometheusMetricName("job:up:sum_rate5m"));
  EXPECT_FALSE(IsPrometheusMetricName("strawberry{flavor=\"sweet\"}"));
  EXPECT_FALSE(IsPrometheusMetricName("5xx"));
  EXPECT_TRUE(IsPrometheusLabelName("_a1"));
  EXPECT_FALSE(IsPrometheusLabelName("ins-tance"));
  EXPECT_FALSE(IsPrometheusLabelName("a:b"));
}

}  // namespace
}  // namespace promsplit::compat
