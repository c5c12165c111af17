// The parse driver: its own messages and their context, parenthesis
// removal, constant folding, the canonical rendering, and the round trip
// of every canonical text through Parse.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <string_view>

#include "query/parse.h"
#include "query/tree/ast.h"

#include "parse_cases.h"

namespace promsplit {
namespace {

const CodeCases kDriverCodeCases = {
    // Folding of numbers; modifiers play no part.
    {"1 + 2", "3"},
    {"2 ^ 3 ^ 2", "512"},
    {"-1", "-1"},
    {"- -1", "1"},
    {"--1", "1"},
    {"-(-1)", "1"},
    {"1 - -1", "2"},
    {"-0", "0"},
    {"-0 * 1", "0"},
    {"1 + on(x) 2", "3"},
    {"1 * ignoring(x) group_left(y) 2", "2"},
    {"0.1 + 0.2", "0.30000000000000004"},
    // Folding reaches operands of every container.
    {"(1 + 2) * a", "3 * a"},
    {"a + (1 + 2)", "a + 3"},
    {"sum(1 + 2)", "sum(3)"},
    {"abs(1 + 2) keep_metric_names", "abs(3) keep_metric_names"},
    {"x @ (1 + 2)", "x @ 3"},
    {"a @ (1 + 2) offset 5m", "a offset 5m @ 3"},
    {"(1 + 2)[5m]", "3[5m]"},
    {"f((1 + 2), (3, 4))", "f(3, (3, 4))"},
    // Comparisons: the left value or NaN, with bool 1 or 0; NaN equals NaN.
    {"2 > 1", "2"},
    {"1 > 2", "NaN"},
    {"1 > bool 2", "0"},
    {"1 >= 1", "1"},
    {"1 <= 0", "NaN"},
    {"1 <= bool 0", "0"},
    {"NaN == NaN", "NaN"},
    {"NaN == bool NaN", "1"},
    {"NaN != 1", "NaN"},
    {"1 != NaN", "1"},
    {"NaN != NaN", "NaN"},
    {"NaN != bool NaN", "0"},
    {"NaN > bool 1", "0"},
    {"NaN < bool 1", "0"},
    {"NaN >= bool NaN", "0"},
    {"NaN <= bool NaN", "0"},
    {"1 > 2 or a", "NaN or a"},
    // Arithmetic corner cases.
    {"-5 % 3", "-2"},
    {"5 % -3", "2"},
    {"-5.5 % 2", "-1.5"},
    {"1 % 0", "NaN"},
    {"Inf % 2", "NaN"},
    {"NaN % 2", "NaN"},
    {"1 % Inf", "1"},
    {"5 % -Inf", "5"},
    {"1 / 0", "+Inf"},
    {"-1 / 0", "-Inf"},
    {"0 / 0", "NaN"},
    {"1 / (0 * -1)", "-Inf"},
    {"NaN ^ 0", "1"},
    {"1 ^ NaN", "1"},
    {"0 ^ -1", "+Inf"},
    {"(-8) ^ (1/3)", "NaN"},
    {"(-8) ^ 3", "-512"},
    {"2 ^ 0.5", "1.4142135623730951"},
    {"2 atan2 0", "1.5707963267948966"},
    {"0 atan2 -1", "3.141592653589793"},
    {"(0 * -1) atan2 -1", "-3.141592653589793"},
    {"0 atan2 0", "0"},
    // Set and conditional operators on numbers.
    {"1 and 2", "1"},
    {"1 or 2", "1"},
    {"1 unless 2", "NaN"},
    {"NaN default 2", "2"},
    {"1 default 2", "1"},
    {"1 if NaN", "NaN"},
    {"1 if 2", "1"},
    {"1 ifnot NaN", "1"},
    {"1 ifnot 2", "NaN"},
    {"2 < 1 unless 3", "NaN"},
    // Strings: "+" joins, comparisons of bytes give 1, 0 or NaN.
    {"\"a\" < \"b\"", "1"},
    {"\"b\" < \"a\"", "NaN"},
    {"\"b\" < bool \"a\"", "0"},
    {"(\"a\") + \"b\"", "\"ab\""},
    {"(\"a\" + \"b\") < \"b\"", "1"},
    {"\"a\" == \"a\"", "1"},
    {"\"a\" != \"a\"", "NaN"},
    {"\"a\" != bool \"a\"", "0"},
    {"\"a\" == bool \"b\"", "0"},
    {"\"ab\" > \"a\"", "1"},
    {"\"a\" > bool \"ab\"", "0"},
    {"\"a\" >= \"a\"", "1"},
    {"\"\" < \"a\"", "1"},
    {"\"é\" > \"z\"", "1"},
    {"\"a\" + \"b\" == bool \"ab\"", "1"},
    {"1 + \"a\"", "1 + \"a\""},
    {"\"a\" + 1", "\"a\" + 1"},
    {"\"a\" - \"b\"", "\"a\" - \"b\""},
    {"\"a\" and \"b\"", "\"a\" and \"b\""},
    {"\"a\" + on(y) \"b\"", "\"ab\""},
    // Parenthesis removal.
    {"(a, b)", "(a, b)"},
    {"((a))", "a"},
    {"((1, 2))", "(1, 2)"},
    {"(1, (2))", "(1, 2)"},
    {"((a), (b))", "(a, b)"},
    {"f(())", "f(())"},
    {"(((a + b)))", "a + b"},
    // Rendering.
    {"-a", "0 - a"},
    {"a and on() b", "a and on () b"},
    {"a * on(x) group_left b", "a * on (x) group_left () b"},
    {"a > bool 1", "a > bool 1"},
    {"A OR B", "A or B"},
    {"a or b or c", "(a or b) or c"},
    {"sum by (job) (x)", "sum(x) by (job)"},
    {"sum(x) without ()", "sum(x) without ()"},
    {"sum(rate(x[5m])) by (job) limit 5", "sum(rate(x[5m])) by (job) limit 5"},
    {"abs(x) keep_metric_names", "abs(x) keep_metric_names"},
    {"x @ start()", "x @ start()"},
    {"x[1h:5m] offset -1d", "x[1h:5m] offset -1d"},
    {"{job=\"a\"}", "{job=\"a\"}"},
    {"{}", "{}"},
    {"{a=\"a\\nb\\t\\\"é\"}", "{a=\"a\\nb\\t\\\"é\"}"},
    {"{a=\"\\\\\"}", "{a=\"\\\\\"}"},
    {"\"\\xff\"", "\"\\xff\""},
    {"\"\\u00a0\\u00ad\\u007f\\u2028\\ufeff\"", "\"\\u00a0\\u00ad\\u007f\\u2028\\ufeff\""},
    {"\"\\a\\b\\f\\r\\v\\x01\\x1f\"", "\"\\a\\b\\f\\r\\v\\x01\\x1f\""},
    {"\"\\U000E0001\"", "\"\\U000e0001\""},
    {"\"\\U0001F600 \"", "\"😀 \""},
    {"{__name__=\"1abc\"}", "\\x31abc"},
    {"{__name__=\"a b\"}", "a\\ b"},
    {"{__name__=\".x\"}", "\\x2ex"},
    {"{__name__=\"a\\nb\"}", "a\\x0ab"},
    {"{__name__=\"\\xff\"}", "\\xff"},
    {"{__name__=\"é\"}", "\\é"},
    {"{\\x31=\"a\"}", "{\\x31=\"a\"}"},
    {"1e3", "1000"},
    {"0x10", "16"},
    {"Inf", "+Inf"},
    {"-Inf", "-Inf"},
    {"NaN", "NaN"},
    {"1000000", "1e+06"},
    {"1234567", "1.234567e+06"},
    {"100000", "100000"},
    {"123456", "123456"},
    {"1.5", "1.5"},
    {"0.0001", "0.0001"},
    {"0.00001", "1e-05"},
    {"1e300", "1e+300"},
    {"2.5e-10", "2.5e-10"},
    // Canonical texts that do not parse back to themselves (see below).
    {"0 * -1", "-0"},
    {"(-1) * a", "-1 * a"},
    {"(-1)[5m]", "-1[5m]"},
    {"x @ (y[5m])", "x @ y[5m]"},
    {"x @ (y offset 5m)", "x @ y offset 5m"},
    {"'a' + (b)", "\"a\" + b"},
    {"{__name__=\"inf\"}", "inf"},
    {"{__name__=\"sum\"} and x", "sum and x"},
    {"x > {__name__=\"bool\"}", "x > bool"},
    {"su\\m(x) keep_metric_names", "sum(x) keep_metric_names"},
    {"\\", ""},
};

TEST(ParseDriver, CanonicalText) {
  ExpectCanonicalTexts(kDriverCodeCases);
}

TEST(ParseDriver, Errors) {
  const ErrorCase cases[] = {
      {"", R"x(singleExpr: unexpected token ""; want "(", "{", "-", "+"; unparsed data: "")x"},
      {"   ", R"x(singleExpr: unexpected token ""; want "(", "{", "-", "+"; unparsed data: "")x"},
      {" \t\n\r\v\f ",
       R"x(singleExpr: unexpected token ""; want "(", "{", "-", "+"; unparsed data: "")x"},
      // A comment that runs to the end stays in the unread text.
      {"# only a comment", R"x(singleExpr: unexpected token ""; want "(", "{", "-", "+"; )x"
                           R"x(unparsed data: "# only a comment")x"},
      {"a + # comment",
       R"x(singleExpr: unexpected token ""; want "(", "{", "-", "+"; unparsed data: "# comment")x"},
      // Tokens left after a whole expression.
      {"a b", R"x(unparsed data left: "b")x"},
      {"a\tb\n", R"x(unparsed data left: "b\n")x"},
      {"a b c", R"x(unparsed data left: "b c")x"},
      {"1 2", R"x(unparsed data left: "2")x"},
      {"sum(a", R"x(argList: unexpected token ""; want ",", ")"; unparsed data: "")x"},
      {"sum(a b) + 1",
       R"x(argList: unexpected token "b"; want ",", ")"; unparsed data: "b) + 1")x"},
      // Scanning errors: before the first token, and later in the text.
      {"$", R"x(cannot find the first token: cannot recognize "$")x"},
      {"1.", R"x(cannot find the first token: missing fractional part in "1.")x"},
      {"1e+", R"x(cannot find the first token: missing exponent part in "1e+")x"},
      {"\"a", R"x(cannot find the first token: cannot find closing quote " for the string "\"a")x"},
      {"\"", R"x(cannot find the first token: cannot find end of string in "\"")x"},
      {"a + 1.", R"x(missing fractional part in "1."; unparsed data: "+1.")x"},
      {"foo $x + 1", R"x(cannot recognize "$x + 1"; unparsed data: "foo$x + 1")x"},
      {"a é", R"x(cannot recognize "é"; unparsed data: "aé")x"},
      {"a \x01", R"x(cannot recognize "\x01"; unparsed data: "a\x01")x"},
      {"a + \"b", R"x(cannot find closing quote " for the string "\"b"; unparsed data: "+\"b")x"},
      // The WITH look-ahead meets the scanning error; it is reported at the
      // next advance.
      {"with $", R"x(cannot recognize "$"; unparsed data: "with$")x"},
      // The context is the current token and the unscanned text: tokens
      // that a look-ahead pushed back do not appear in it.
      {"'a' + bool(x)", R"x(bool modifier cannot be applied to "+"; unparsed data: "boolx)")x"},
      // Expansion errors.
      {"foo{a=s}", R"x(cannot expand WITH expressions: missing "s" value inside StringExpr)x"},
  };
  ExpectErrors(cases);
}

TEST(ParseDriver, FoldedNodes) {
  Arena arena;
  // -0 is 0 - 0: positive zero.
  auto* n = As<NumberExpr>(MustParse("-0", arena));
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->N, 0);
  EXPECT_FALSE(std::signbit(n->N));

  n = As<NumberExpr>(MustParse("0 * -1", arena));
  ASSERT_NE(n, nullptr);
  EXPECT_TRUE(std::signbit(n->N));

  n = As<NumberExpr>(MustParse("1 > 2", arena));
  ASSERT_NE(n, nullptr);
  EXPECT_TRUE(std::isnan(n->N));

  // String comparisons fold to numbers, "+" to a string.
  n = As<NumberExpr>(MustParse("\"a\" < \"b\"", arena));
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->N, 1);
  auto* se = As<StringExpr>(MustParse("(\"a\") + \"b\"", arena));
  ASSERT_NE(se, nullptr);
  EXPECT_EQ(se->S, "ab");

  // Unfoldable operands stay as they are.
  auto* be = As<BinaryOpExpr>(MustParse("1 + \"a\"", arena));
  ASSERT_NE(be, nullptr);
  EXPECT_TRUE(Is<NumberExpr>(be->Left()));
  EXPECT_TRUE(Is<StringExpr>(be->Right()));

  // No parenthesis node survives, also not inside a rollup's "@".
  auto* re = As<RollupExpr>(MustParse("x @ ((a))", arena));
  ASSERT_NE(re, nullptr);
  EXPECT_TRUE(Is<MetricExpr>(re->At));
  re = As<RollupExpr>(MustParse("((a, b))[5m]", arena));
  ASSERT_NE(re, nullptr);
  auto* fe = As<FuncExpr>(re->Expr);
  ASSERT_NE(fe, nullptr);
  EXPECT_EQ(fe->Name, "");
  EXPECT_EQ(fe->Args.size, 2u);
}

// Canonical texts that parse to something else, and why. The key is the
// canonical text; the value is what Parse gives for it, as text or message.
const std::map<std::string_view, std::string_view> kRoundTripExceptions = {
    // Negative zero renders with its sign, but "-0" reads as 0 - 0.
    {"-0", "0"},
    // A negative number renders with a plain minus, which reads as unary
    // minus and binds looser than "*" and than a rollup suffix.
    {"-1 * a", "0 - (1 * a)"},
    {"-1[5m]", "0 - 1[5m]"},
    // An "@" operand is never parenthesised unless it is a binary operation,
    // but reads without a rollup suffix of its own.
    {"x @ y[5m]", "unparsed data left: \"[5m]\""},
    {"x @ y offset 5m", "x offset 5m @ y"},
    // A name after a string and "+" joins the string unless "(" or "{"
    // follows it.
    {"\"a\" + b", "cannot expand WITH expressions: missing \"b\" value inside StringExpr"},
    {"\"a\" + x", "cannot expand WITH expressions: missing \"x\" value inside StringExpr"},
    // Metric and function names are written without regard to the words
    // that they spell.
    {"inf", "+Inf"},
    {"sum and x",
     "AggrFuncExpr: unexpected token \"and\"; want aggregate func modifier; "
     "unparsed data: \"and x\""},
    {"x > bool",
     "singleExpr: unexpected token \"\"; want \"(\", \"{\", \"-\", \"+\"; unparsed data: \"\""},
    {"sum(x) keep_metric_names", "unparsed data left: \"keep_metric_names\""},
    // The empty metric name renders as nothing.
    {"", "singleExpr: unexpected token \"\"; want \"(\", \"{\", \"-\", \"+\"; unparsed data: \"\""},
};

std::string Outcome(std::string_view query) {
  Arena arena;
  Result<Expr*> e = Parse(query, arena);
  return e.ok() ? ToString(*e) : std::string(e.status().message());
}

TEST(ParseDriver, CanonicalTextParsesToItself) {
  const CodeCases* tables[] = {&kExprCodeCases,    &kCallCodeCases, &kSelectorCodeCases,
                               &kLiteralCodeCases, &kWithCodeCases, &kDriverCodeCases};
  std::map<std::string_view, int> exceptionsSeen;
  for (const CodeCases* table : tables) {
    ASSERT_FALSE(table->empty());
    for (const auto& [query, code] : *table) {
      SCOPED_TRACE(query);
      auto it = kRoundTripExceptions.find(code);
      if (it != kRoundTripExceptions.end()) {
        EXPECT_EQ(Outcome(code), it->second) << "for the canonical text " << code;
        ++exceptionsSeen[code];
        continue;
      }
      EXPECT_EQ(Outcome(code), code);
    }
  }
  // Every listed exception comes from some case of the tables.
  for (const auto& [code, outcome] : kRoundTripExceptions) {
    EXPECT_GT(exceptionsSeen[code], 0) << "unused exception " << code;
  }
}

}  // namespace
}  // namespace promsplit
