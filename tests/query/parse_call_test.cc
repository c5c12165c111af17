// Identifiers in operand position: what the token after a name makes of it,
// function and aggregate calls, their modifiers, "limit" and
// "keep_metric_names", and the label and argument lists.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "query/parse.h"
#include "query/tree/ast.h"

#include "parse_cases.h"

namespace promsplit {

// Success cases of this file: query, canonical text. The driver test
// re-parses every canonical text of these tables.
const CodeCases kCallCodeCases = {
    // The token after the name decides: metric name...
    {"foo", "foo"},
    {"foo offset 5m", "foo offset 5m"},
    {"foo OFFSET 5m", "foo offset 5m"},
    {"foo[5m]", "foo[5m]"},
    {"foo{a=\"b\"}", "foo{a=\"b\"}"},
    {"foo @ 1", "foo @ 1"},
    {"foo + 1", "foo + 1"},
    {"foo and bar", "foo and bar"},
    {"foo default bar", "foo default bar"},
    {"f(foo, bar)", "f(foo, bar)"},
    {"(foo)", "foo"},
    // ...an aggregate name followed by no call is a metric name too...
    {"sum", "sum"},
    {"sum + 1", "sum + 1"},
    {"sum offset 5m", "sum offset 5m"},
    {"sum[5m]", "sum[5m]"},
    {"sum{a=\"b\"}", "sum{a=\"b\"}"},
    {"sum @ 1", "sum @ 1"},
    {"f(sum, 1)", "f(sum, 1)"},
    // ...and "(" makes a call; aggregate names in any case, others as written.
    {"sum(x)", "sum(x)"},
    {"SUM(x)", "sum(x)"},
    {"Sum(x)", "sum(x)"},
    {"Rate(x)", "Rate(x)"},
    {"my_func(x)", "my_func(x)"},
    {"sum2(x)", "sum2(x)"},
    {"sum3(x)", "sum3(x)"},
    {"limitk(1, x)", "limitk(1, x)"},
    {"limit(1, x)", "limit(1, x)"},
    {"quantiles(\"phi\", 0.1, 0.9, x)", "quantiles(\"phi\", 0.1, 0.9, x)"},
    {"topk_avg(3, x) by (a)", "topk_avg(3, x) by (a)"},
    {"outliersk(1, x) without (a)", "outliersk(1, x) without (a)"},
    {"zscore(x) by (a)", "zscore(x) by (a)"},
    {"count_values(\"a\", x) by (a)", "count_values(\"a\", x) by (a)"},
    {"\\x41bs(x)", "Abs(x)"},
    // Arguments are not counted and may be any expression.
    {"sum()", "sum()"},
    {"sum(x, y, z)", "sum(x, y, z)"},
    {"f()", "f()"},
    {"f(a,)", "f(a)"},
    {"f(a, b)", "f(a, b)"},
    {"f(g(h(1)), \"s\", 5m, x[5m], (a, b), -a)", "f(g(h(1)), \"s\", 5m, x[5m], (a, b), 0 - a)"},
    // Aggregate modifier before or after the arguments, rendered after them.
    {"sum by (job) (x)", "sum(x) by (job)"},
    {"sum(x) by (job)", "sum(x) by (job)"},
    // Repeated labels go, the first of each kept, in short lists and long.
    {"sum(x) by (a, b, a)", "sum(x) by (a, b)"},
    {"x + on (a, b, c, d, e, f, g, h, a, i, b, i, h) y", "x + on (a, b, c, d, e, f, g, h, i) y"},
    {"sum (x) by (job)", "sum(x) by (job)"},
    {"sum BY (a) (x)", "sum(x) by (a)"},
    {"sum Without (a) (x)", "sum(x) without (a)"},
    {"sum without (a, b,) (x)", "sum(x) without (a, b)"},
    {"sum(x) by (a,)", "sum(x) by (a)"},
    {"sum by () (x)", "sum(x) by ()"},
    {"sum(x) without ()", "sum(x) without ()"},
    {"sum(x) by (\\x41, b\\-c)", "sum(x) by (A, b\\-c)"},
    {"sum(x) by (job) offset 5m", "(sum(x) by (job)) offset 5m"},
    {"sum(x) by (a) [5m]", "(sum(x) by (a))[5m]"},
    {"sum(x)[5m:]", "sum(x)[5m:]"},
    // limit N.
    {"topk(3, x) limit 5", "topk(3, x) limit 5"},
    {"sum(x) limit 10", "sum(x) limit 10"},
    {"sum(x) LIMIT 10", "sum(x) limit 10"},
    {"sum(x) limit 0", "sum(x)"},
    {"sum(x) by (a) limit 10", "sum(x) by (a) limit 10"},
    {"sum by (a) (x) limit 10", "sum(x) by (a) limit 10"},
    {"avg without(a)(x) limit 2", "avg(x) without (a) limit 2"},
    {"sum(x) limit 2147483647", "sum(x) limit 2147483647"},
    {"sum(x) limit 007", "sum(x) limit 7"},
    {"sum(rate(x[5m])) by (job) limit 5", "sum(rate(x[5m])) by (job) limit 5"},
    // keep_metric_names right after a call's closing parenthesis.
    {"rate(x[5m]) keep_metric_names", "rate(x[5m]) keep_metric_names"},
    {"rate(x[5m]) KEEP_METRIC_NAMES", "rate(x[5m]) keep_metric_names"},
    {"abs(x) keep_metric_names", "abs(x) keep_metric_names"},
    {"rate(x) keep_metric_names [5m]", "rate(x) keep_metric_names[5m]"},
    {"abs(x) keep_metric_names + 1", "abs(x) keep_metric_names + 1"},
};

namespace {

TEST(ParseCall, CanonicalText) {
  ExpectCanonicalTexts(kCallCodeCases);
}

TEST(ParseCall, Errors) {
  const ErrorCase cases[] = {
      // identExpr: what may not follow a name.
      {"foo 1",
       R"x(identExpr: unexpected token "1"; want "(", "{", "[", ")", "," or "@"; unparsed data: "1")x"},
      {"foo \"a\"",
       R"x(identExpr: unexpected token "\"a\""; want "(", "{", "[", ")", "," or "@"; unparsed data: "\"a\"")x"},
      {"foo ]",
       R"x(identExpr: unexpected token "]"; want "(", "{", "[", ")", "," or "@"; unparsed data: "]")x"},
      {"foo }",
       R"x(identExpr: unexpected token "}"; want "(", "{", "[", ")", "," or "@"; unparsed data: "}")x"},
      {"foo =",
       R"x(identExpr: unexpected token "="; want "(", "{", "[", ")", "," or "@"; unparsed data: "=")x"},
      {"foo =~ 1",
       R"x(identExpr: unexpected token "=~"; want "(", "{", "[", ")", "," or "@"; unparsed data: "=~ 1")x"},
      {"foo 5m",
       R"x(identExpr: unexpected token "5m"; want "(", "{", "[", ")", "," or "@"; unparsed data: "5m")x"},
      // A name followed by another name is left for the caller...
      {"foo bar", R"x(unparsed data left: "bar")x"},
      {"sum ,", R"x(unparsed data left: ",")x"},
      // ...unless it is an aggregate name: then the word must be by/without.
      {"sum and x",
       R"x(AggrFuncExpr: unexpected token "and"; want aggregate func modifier; unparsed data: "and x")x"},
      {"sum or x",
       R"x(AggrFuncExpr: unexpected token "or"; want aggregate func modifier; unparsed data: "or x")x"},
      {"sum limit 10 (x)",
       R"x(AggrFuncExpr: unexpected token "limit"; want aggregate func modifier; unparsed data: "limit 10 (x)")x"},
      {"Topk bool (x)",
       R"x(AggrFuncExpr: unexpected token "bool"; want aggregate func modifier; unparsed data: "bool (x)")x"},
      // Modifier and argument lists.
      {"sum by (a) x", R"x(argList: unexpected token "x"; want "("; unparsed data: "x")x"},
      {"sum by(a)", R"x(argList: unexpected token ""; want "("; unparsed data: "")x"},
      {"sum by x (y)", R"x(identList: unexpected token "x"; want "("; unparsed data: "x (y)")x"},
      {"sum by", R"x(identList: unexpected token ""; want "("; unparsed data: "")x"},
      {"sum(x) by", R"x(identList: unexpected token ""; want "("; unparsed data: "")x"},
      {"sum by (\"a\") (x)",
       R"x(identList: unexpected token "\"a\""; want "ident"; unparsed data: "\"a\") (x)")x"},
      {"sum by (1) (x)",
       R"x(identList: unexpected token "1"; want "ident"; unparsed data: "1) (x)")x"},
      {"sum by (a,,b) (x)",
       R"x(identList: unexpected token ","; want "ident"; unparsed data: ",b) (x)")x"},
      {"sum by (,) (x)",
       R"x(identList: unexpected token ","; want "ident"; unparsed data: ",) (x)")x"},
      {"sum by (a b) (x)",
       R"x(identList: unexpected token "b"; want ",", ")"; unparsed data: "b) (x)")x"},
      {"sum(x) by (a", R"x(identList: unexpected token ""; want ",", ")"; unparsed data: "")x"},
      {"f(a b)", R"x(argList: unexpected token "b"; want ",", ")"; unparsed data: "b)")x"},
      {"f(a", R"x(argList: unexpected token ""; want ",", ")"; unparsed data: "")x"},
      {"sum(a", R"x(argList: unexpected token ""; want ",", ")"; unparsed data: "")x"},
      {"f(a,,b)",
       R"x(singleExpr: unexpected token ","; want "(", "{", "-", "+"; unparsed data: ",b)")x"},
      {"f(,)",
       R"x(singleExpr: unexpected token ","; want "(", "{", "-", "+"; unparsed data: ",)")x"},
      // One modifier at most, and limit last; the rest is left unparsed.
      {"sum by (a) (x) by (b)", R"x(unparsed data left: "by (b)")x"},
      {"sum(x) by (a) by (b)", R"x(unparsed data left: "by (b)")x"},
      {"sum(x) limit 10 by (a)", R"x(unparsed data left: "by (a)")x"},
      {"sum(x) limit 1 limit 2", R"x(unparsed data left: "limit 2")x"},
      // Aggregates have no keep_metric_names, and the word must follow ")".
      {"sum(x) keep_metric_names", R"x(unparsed data left: "keep_metric_names")x"},
      {"rate(x) [5m] keep_metric_names", R"x(unparsed data left: "keep_metric_names")x"},
      {"rate(x) keep_metric_names keep_metric_names",
       R"x(unparsed data left: "keep_metric_names")x"},
  };
  ExpectErrors(cases);
}

// "cannot parse limit %q: %s; unparsed data: %q", where %s quotes the token
// and ends with the reason; its other words are free.
TEST(ParseCall, LimitConversionErrors) {
  struct Case {
    std::string_view query;
    std::string_view token;  // quoted
    std::string_view reason;
    std::string_view rest;  // quoted
  };
  const Case cases[] = {
      {"sum(x) limit 1.5", R"("1.5")", "invalid syntax", R"("1.5")"},
      {"sum(x) limit 1e3", R"("1e3")", "invalid syntax", R"("1e3")"},
      {"sum(x) limit 0x10", R"("0x10")", "invalid syntax", R"("0x10")"},
      {"sum(x) limit abc", R"("abc")", "invalid syntax", R"("abc")"},
      {"sum(x) limit 5m", R"("5m")", "invalid syntax", R"("5m")"},
      {"sum(x) limit", R"("")", "invalid syntax", R"("")"},
      // The lexer gives "-" on its own, so a negative limit is "-".
      {"sum(x) limit -1", R"("-")", "invalid syntax", R"("-1")"},
      {"sum(x) limit 2147483648", R"("2147483648")", "value out of range", R"("2147483648")"},
      {"sum(x) limit 3000000000", R"("3000000000")", "value out of range", R"("3000000000")"},
      {"sum(x) limit 99999999999999999999999", R"("99999999999999999999999")", "value out of range",
       R"("99999999999999999999999")"},
  };
  for (const Case& c : cases) {
    std::string head = "cannot parse limit " + std::string(c.token) + ": ";
    std::string tail = std::string(c.reason) + "; unparsed data: " + std::string(c.rest);
    ASSERT_NO_FATAL_FAILURE(ExpectConversionError(c.query, head, c.token, tail));
  }
}

TEST(ParseCall, AggregateFields) {
  Arena arena;
  // The modifier may stand before or after the arguments: same tree.
  for (std::string_view q :
       {"SUM by (job, Instance) (x, y) LIMIT 7", "sum(x, y) BY (job, Instance) limit 7"}) {
    SCOPED_TRACE(q);
    auto* ae = As<AggrFuncExpr>(MustParse(q, arena));
    ASSERT_NE(ae, nullptr);
    EXPECT_EQ(ae->Name, "sum");
    ASSERT_EQ(ae->Args.size, 2u);
    EXPECT_EQ(ToString(ae->Args[1]), "y");
    EXPECT_EQ(ae->Modifier->Op, "by");
    ASSERT_TRUE(ae->Modifier->hasArgs);
    ASSERT_EQ(ae->Modifier->Args.size, 2u);
    EXPECT_EQ(ae->Modifier->Args[0], "job");
    EXPECT_EQ(ae->Modifier->Args[1], "Instance");
    EXPECT_EQ(ae->Limit, 7);
  }

  auto* ae = As<AggrFuncExpr>(MustParse("sum by () (x)", arena));
  ASSERT_NE(ae, nullptr);
  EXPECT_EQ(ae->Modifier->Op, "by");
  EXPECT_FALSE(ae->Modifier->hasArgs);
  EXPECT_EQ(ae->Limit, 0);

  ae = As<AggrFuncExpr>(MustParse("topk(3, x)", arena));
  ASSERT_NE(ae, nullptr);
  EXPECT_TRUE(ae->Modifier->empty());
  EXPECT_EQ(ae->Limit, 0);

  ae = As<AggrFuncExpr>(MustParse("count(x) limit 0", arena));
  ASSERT_NE(ae, nullptr);
  EXPECT_EQ(ae->Limit, 0);

  ae = As<AggrFuncExpr>(MustParse("max(x) limit 2147483647", arena));
  ASSERT_NE(ae, nullptr);
  EXPECT_EQ(ae->Limit, 2147483647);
}

TEST(ParseCall, FunctionFields) {
  Arena arena;
  auto* fe = As<FuncExpr>(MustParse("Rate(x[5m]) Keep_Metric_Names", arena));
  ASSERT_NE(fe, nullptr);
  EXPECT_EQ(fe->Name, "Rate");
  EXPECT_TRUE(fe->KeepMetricNames);
  ASSERT_EQ(fe->Args.size, 1u);
  EXPECT_TRUE(Is<RollupExpr>(fe->Args[0]));

  fe = As<FuncExpr>(MustParse("f()", arena));
  ASSERT_NE(fe, nullptr);
  EXPECT_FALSE(fe->KeepMetricNames);
  EXPECT_EQ(fe->Args.size, 0u);

  // The aggregate test looks at the name as written: an escaped name is a
  // plain function even when it spells an aggregate.
  fe = As<FuncExpr>(MustParse("su\\m(x)", arena));
  ASSERT_NE(fe, nullptr);
  EXPECT_EQ(fe->Name, "sum");

  // keep_metric_names belongs to the call, under the rollup suffix.
  auto* re = As<RollupExpr>(MustParse("rate(x) keep_metric_names [5m]", arena));
  ASSERT_NE(re, nullptr);
  fe = As<FuncExpr>(re->Expr);
  ASSERT_NE(fe, nullptr);
  EXPECT_TRUE(fe->KeepMetricNames);
}

}  // namespace
}  // namespace promsplit
