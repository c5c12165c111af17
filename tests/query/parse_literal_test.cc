// Literal operands: numbers (decimal, prefixed integers, inf and nan),
// durations and string expressions with their "+" look-ahead.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "query/parse.h"
#include "query/tree/ast.h"

#include "parse_cases.h"

namespace promsplit {

// Success cases of this file: query, canonical text. The driver test
// re-parses every canonical text of these tables.
const CodeCases kLiteralCodeCases = {
    // Decimal numbers.
    {"1.5e3", "1500"},
    {"1E-3", "0.001"},
    {".5", "0.5"},
    {".5e1", "5"},
    {"0", "0"},
    {"0.0", "0"},
    {"00", "0"},
    {"1e-400", "0"},
    {"2e-324", "0"},
    {"4.9e-324", "5e-324"},
    {"1e-320", "1e-320"},
    {"1e308", "1e+308"},
    {"1.7976931348623157e308", "1.7976931348623157e+308"},
    {"9223372036854775808", "9.223372036854776e+18"},
    {"123456789012345678901234567890", "1.2345678901234568e+29"},
    // Reading rounds to nearest, ties to even, over every digit written.
    {"9007199254740993", "9.007199254740992e+15"},
    {"9007199254740993.00000000000000000000001", "9.007199254740994e+15"},
    {"2.4703282292062327e-324", "0"},
    {"2.4703282292062328e-324", "5e-324"},
    // Prefixed integers.
    {"0x1F", "31"},
    {"0X1f", "31"},
    {"0xff", "255"},
    {"0o17", "15"},
    {"0O17", "15"},
    {"017", "15"},
    {"0b101", "5"},
    {"0B11", "3"},
    {"0x7FFFFFFFFFFFFFFF", "9.223372036854776e+18"},
    {"0x10 + 0b10", "18"},
    // inf and nan in any case are numbers; longer words are names.
    {"Inf", "+Inf"},
    {"inf", "+Inf"},
    {"INF", "+Inf"},
    {"iNf", "+Inf"},
    {"NaN", "NaN"},
    {"nan", "NaN"},
    {"NAN", "NaN"},
    {"-Inf", "-Inf"},
    {"+Inf", "+Inf"},
    {"Infinity", "Infinity"},
    {"nan1", "nan1"},
    {"nans", "nans"},
    // Durations stand as written; a unit-less number is a number.
    {"5m", "5m"},
    {"1ms", "1ms"},
    {"1.5h", "1.5h"},
    {"2w", "2w"},
    {"1y", "1y"},
    {"3i", "3i"},
    {"1h30m", "1h30m"},
    {"1h-30m", "1h-30m"},
    {"1h-m", "1h-m"},
    {"-5m", "0 - 5m"},
    {"5m + 1", "5m + 1"},
    {"1h -30m", "1h - 30m"},
    {"f(5m, 300)", "f(5m, 300)"},
    // Strings: quote kinds, escapes, joining.
    {"\"a\"", "\"a\""},
    {"'a'", "\"a\""},
    {"`a`", "\"a\""},
    {"\"\"", "\"\""},
    {"'it\\'s'", "\"it's\""},
    {"'\"'", "\"\\\"\""},
    {"'\\x41\\u00e9\\101'", "\"AéA\""},
    {"\"\\n\"", "\"\\n\""},
    {"'\\n'", "\"\\n\""},
    {"`a\\nb`", "\"a\\\\nb\""},
    {"`a\nb`", "\"a\\nb\""},
    {"`a\r\nb`", "\"a\\nb\""},
    {"\"\\U0001F600\"", "\"😀\""},
    {"\"a\\\\\"", "\"a\\\\\""},
    {"'a' + 'b'", "\"ab\""},
    {"\"a\" + 'b' + `c`", "\"abc\""},
    {"\"a\" + \"b\" * 2", "\"ab\" * 2"},
    {"2 * \"a\" + \"b\"", "2 * \"ab\""},
    // "+" followed by a call, a selector or a non-string ends the string.
    {"'a' + f(1)", "\"a\" + f(1)"},
    {"'a' + m{x='y'}", "\"a\" + m{x=\"y\"}"},
    {"'a' + 1", "\"a\" + 1"},
    {"'a' + -1", "\"a\" + -1"},
    {"'a' + (1, 2)", "\"a\" + (1, 2)"},
    {"\"a\" + b(1) + \"c\"", "(\"a\" + b(1)) + \"c\""},
    {"'a' + sum(x)", "\"a\" + sum(x)"},
    // Identifiers in a string expression name string templates.
    {"WITH (x = 'b') 'a' + x + 'c'", "\"abc\""},
    {"WITH (x = 'b') 'a' + x", "\"ab\""},
    {"WITH (x = 'b') 'a' + x + x{}", "\"abb\""},
    {"'a' + x{}", "\"a\" + x"},
};

namespace {

TEST(ParseLiteral, CanonicalText) {
  ExpectCanonicalTexts(kLiteralCodeCases);
}

TEST(ParseLiteral, NumberValues) {
  const std::pair<std::string_view, double> cases[] = {
      {"0x1F", 31},
      {"017", 15},
      {"0b101", 5},
      {"9223372036854775808", 9223372036854775808.0},
      {"0x7FFFFFFFFFFFFFFF", 9223372036854775807.0},
      {"1e-400", 0},
      {"4.9e-324", std::numeric_limits<double>::denorm_min()},
      {"0.1", 0.1},
      {"Inf", std::numeric_limits<double>::infinity()},
  };
  for (const auto& [query, want] : cases) {
    SCOPED_TRACE(query);
    Arena arena;
    auto* n = As<NumberExpr>(MustParse(query, arena));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->N, want);
    EXPECT_FALSE(std::signbit(n->N));
  }
  Arena arena;
  auto* n = As<NumberExpr>(MustParse("nAN", arena));
  ASSERT_NE(n, nullptr);
  EXPECT_TRUE(std::isnan(n->N));
}

// Short decimals are read by a quotient of two exact doubles; it must round
// as reading the decimal does, in every digit count and at every place of
// the point, including the hardest cases near halfway.
TEST(ParseLiteral, ShortDecimalsRoundAsReadingDoes) {
  std::mt19937_64 rng(42);
  std::vector<std::string> tokens = {"0.1",
                                     "0.3",
                                     "2.675",
                                     "1.005",
                                     "9007199254740993",
                                     "999999999999999",
                                     "0.000000000000001",
                                     "123456789012.345"};
  for (int i = 0; i < 20000; ++i) {
    int digits = 1 + static_cast<int>(rng() % 16);
    // A leading 0 before a digit makes an octal integer: "0.ddd" or a
    // first digit of 1 to 9.
    std::string t(1, static_cast<char>('1' + rng() % 9));
    for (int d = 1; d < digits; ++d) t += static_cast<char>('0' + rng() % 10);
    int point = static_cast<int>(rng() % static_cast<uint64_t>(digits + 1));
    if (point > 0 && point < digits) {
      t = t.substr(0, static_cast<size_t>(point)) + "." + t.substr(static_cast<size_t>(point));
    } else if (point == 0 && digits < 15) {
      t = "0." + t;
    }
    tokens.push_back(t);
  }
  for (const std::string& t : tokens) {
    Arena arena;
    auto* n = As<NumberExpr>(MustParse(t, arena));
    ASSERT_NE(n, nullptr) << t;
    ASSERT_EQ(n->N, std::strtod(t.c_str(), nullptr)) << t;
  }
}

// "positiveNumberExpr: cannot parse [integer ]%q: %s; unparsed data: %q":
// the reason quotes the token and ends with "invalid syntax" or "value out
// of range"; its other words are free.
TEST(ParseLiteral, NumberConversionErrors) {
  struct Case {
    std::string_view query;
    std::string_view head;  // everything up to the reason
    std::string_view token;
    std::string_view tail;  // the reason's last words and the driver's part
  };
  const Case cases[] = {
      {"1e400", R"(positiveNumberExpr: cannot parse "1e400": )", R"("1e400")",
       R"(value out of range; unparsed data: "1e400")"},
      {"1.8e308", R"(positiveNumberExpr: cannot parse "1.8e308": )", R"("1.8e308")",
       R"(value out of range; unparsed data: "1.8e308")"},
      {"x + 1e400", R"(positiveNumberExpr: cannot parse "1e400": )", R"("1e400")",
       R"(value out of range; unparsed data: "1e400")"},
      {"08", R"(positiveNumberExpr: cannot parse integer "08": )", R"("08")",
       R"(invalid syntax; unparsed data: "08")"},
      {"0b102", R"(positiveNumberExpr: cannot parse integer "0b102": )", R"("0b102")",
       R"(invalid syntax; unparsed data: "0b102")"},
      {"0x", R"(positiveNumberExpr: cannot parse integer "0x": )", R"("0x")",
       R"(invalid syntax; unparsed data: "0x")"},
      {"0xg", R"(positiveNumberExpr: cannot parse integer "0x": )", R"("0x")",
       R"(invalid syntax; unparsed data: "0xg")"},
      {"0o", R"(positiveNumberExpr: cannot parse integer "0o": )", R"("0o")",
       R"(invalid syntax; unparsed data: "0o")"},
      {"0o8", R"(positiveNumberExpr: cannot parse integer "0o8": )", R"("0o8")",
       R"(invalid syntax; unparsed data: "0o8")"},
      {"01.5", R"(positiveNumberExpr: cannot parse integer "01.5": )", R"("01.5")",
       R"(invalid syntax; unparsed data: "01.5")"},
      {"0x8000000000000000", R"(positiveNumberExpr: cannot parse integer "0x8000000000000000": )",
       R"("0x8000000000000000")", R"(value out of range; unparsed data: "0x8000000000000000")"},
      {"0b1111111111111111111111111111111111111111111111111111111111111111",
       R"(positiveNumberExpr: cannot parse integer )"
       R"("0b1111111111111111111111111111111111111111111111111111111111111111": )",
       R"("0b1111111111111111111111111111111111111111111111111111111111111111")",
       R"(value out of range; unparsed data: )"
       R"("0b1111111111111111111111111111111111111111111111111111111111111111")"},
      // A bare number given as a duration is checked the same way.
      {"x[08]", R"(duration: parse error: positiveNumberExpr: cannot parse integer "08": )",
       R"("08")", R"(invalid syntax; unparsed data: "08]")"},
      {"x offset 1e400", R"(duration: parse error: positiveNumberExpr: cannot parse "1e400": )",
       R"("1e400")", R"(value out of range; unparsed data: "1e400")"},
  };
  for (const Case& c : cases) {
    ASSERT_NO_FATAL_FAILURE(ExpectConversionError(c.query, c.head, c.token, c.tail));
  }
}

TEST(ParseLiteral, Errors) {
  const ErrorCase cases[] = {
      // Units are lower case; a unit letter ends a duration part.
      {"5M", R"x(unparsed data left: "M")x"},
      {"5min", R"x(unparsed data left: "in")x"},
      {"5m30", R"x(unparsed data left: "30")x"},
      {"5m-my_metric", R"x(unparsed data left: "y_metric")x"},
      {"1_000", R"x(unparsed data left: "_000")x"},
      {"0x1.5", R"x(unparsed data left: ".5")x"},
      // Strings whose literal does not decode fail at expansion.
      {"'say \\\"hi\\\"'", R"x(cannot expand WITH expressions: cannot parse string literal )x"
                           R"x("\"say \\\\\"hi\\\\\"\"": invalid syntax)x"},
      {"\"a\\'b\"",
       R"x(cannot expand WITH expressions: cannot parse string literal "\"a\\'b\"": invalid syntax)x"},
      {"\"\\q\"",
       R"x(cannot expand WITH expressions: cannot parse string literal "\"\\q\"": invalid syntax)x"},
      {"\"a\nb\"",
       R"x(cannot expand WITH expressions: cannot parse string literal "\"a\nb\"": invalid syntax)x"},
      // A string expression ends at "+" before a non-string; a missing
      // operand after it is the operand grammar's error.
      {"'a' +", R"x(singleExpr: unexpected token ""; want "(", "{", "-", "+"; unparsed data: "")x"},
      {"'a' + )",
       R"x(singleExpr: unexpected token ")"; want "(", "{", "-", "+"; unparsed data: ")")x"},
      // Identifiers in a string expression must be string templates.
      {"'a' + x", R"x(cannot expand WITH expressions: missing "x" value inside StringExpr)x"},
      {"'a' + x + 'b'", R"x(cannot expand WITH expressions: missing "x" value inside StringExpr)x"},
      {"'a' + x[5m]", R"x(cannot expand WITH expressions: missing "x" value inside StringExpr)x"},
      {"\"a\" + \"b\" + x",
       R"x(cannot expand WITH expressions: missing "x" value inside StringExpr)x"},
      {"WITH (x = 1) 'a' + x",
       R"x(cannot expand WITH expressions: "x" must be string expression; got "1")x"},
      // The quote kinds do not mix.
      {"'a\"",
       R"x(cannot find the first token: cannot find closing quote ' for the string "'a\"")x"},
  };
  ExpectErrors(cases);
}

TEST(ParseLiteral, StringLookAhead) {
  Arena arena;
  // Joined literals are one string.
  auto* se = As<StringExpr>(MustParse("'a' + \"b\"", arena));
  ASSERT_NE(se, nullptr);
  EXPECT_EQ(se->S, "ab");
  EXPECT_TRUE(se->tokens.empty());

  // Before a call, a selector or a number the "+" is a binary operator.
  for (std::string_view q : {"'a' + f(1)", "'a' + m{x='y'}", "'a' + 1"}) {
    SCOPED_TRACE(q);
    auto* be = As<BinaryOpExpr>(MustParse(q, arena));
    ASSERT_NE(be, nullptr);
    EXPECT_EQ(be->Op, BinaryOp::kAdd);
    auto* left = As<StringExpr>(be->Left());
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->S, "a");
  }

  // An identifier not followed by "(" or "{" joins the string, also
  // when a rollup suffix follows: the suffix applies to the whole string.
  auto* re = As<RollupExpr>(MustParse("WITH (x = 'b') 'a' + x[5m]", arena));
  ASSERT_NE(re, nullptr);
  se = As<StringExpr>(re->Expr);
  ASSERT_NE(se, nullptr);
  EXPECT_EQ(se->S, "ab");
}

TEST(ParseLiteral, DurationsKeepTheirText) {
  Arena arena;
  for (std::string_view q : {"5m", "1h30m", "1.5h", "1h-30m"}) {
    SCOPED_TRACE(q);
    auto* de = As<DurationExpr>(MustParse(q, arena));
    ASSERT_NE(de, nullptr);
    EXPECT_EQ(de->s, q);
  }
  // A number token where an expression is expected is a number.
  EXPECT_TRUE(Is<NumberExpr>(MustParse("300", arena)));
}

}  // namespace
}  // namespace promsplit
