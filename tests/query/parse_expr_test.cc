// The expression grammar: operator priorities and associativity, operator
// modifiers, parenthesised lists and the operand dispatch, checked through
// the canonical text that Parse gives.
#include <gtest/gtest.h>

#include <cmath>

#include "query/parse.h"
#include "query/tree/ast.h"

#include "parse_cases.h"

namespace promsplit {

// Success cases of this file: query, canonical text. The driver test
// re-parses every canonical text of these tables.
const CodeCases kExprCodeCases = {
    // Priorities: "^" 6; "*", "/", "%", "atan2" 5; "+", "-" 4; comparisons 3;
    // "and", "unless" 2; "or" 1; "if", "ifnot" 0; "default" -1.
    {"a + b * c", "a + (b * c)"},
    {"a * b + c", "(a * b) + c"},
    {"a - b - x", "(a - b) - x"},
    {"a / b * x", "(a / b) * x"},
    {"a % b * x", "(a % b) * x"},
    {"a * b ^ x", "a * (b ^ x)"},
    {"x ^ y ^ z", "x ^ (y ^ z)"},
    {"a * b + x ^ y ^ z", "(a * b) + (x ^ (y ^ z))"},
    {"a or b and x", "a or (b and x)"},
    {"a and b unless x", "(a and b) unless x"},
    {"a unless b and x", "(a unless b) and x"},
    {"a == b or x > y", "(a == b) or (x > y)"},
    {"a + b > x - y", "(a + b) > (x - y)"},
    {"a > b == x", "(a > b) == x"},
    {"a or b if x", "(a or b) if x"},
    {"x default y or z", "x default (y or z)"},
    {"x if y default z", "(x if y) default z"},
    {"x default y if z", "x default (y if z)"},
    {"x ifnot y default z", "(x ifnot y) default z"},
    {"x if y ifnot z", "(x if y) ifnot z"},
    {"a atan2 b * x", "(a atan2 b) * x"},
    {"a * b atan2 x", "(a * b) atan2 x"},
    {"a + b atan2 x", "a + (b atan2 x)"},
    {"a ^ b atan2 x", "(a ^ b) atan2 x"},
    {"a + b * c ^ d - e", "(a + (b * (c ^ d))) - e"},
    {"a or b and c == d + e * f ^ g", "a or (b and (c == (d + (e * (f ^ g)))))"},
    // Folded numbers confirm the grouping independently of rendering.
    {"1 + 2 * 3", "7"},
    {"2 * 3 + 1", "7"},
    {"2 ^ 3 ^ 2", "512"},
    {"3 - 2 - 1", "0"},
    {"100 / 10 / 5", "2"},
    {"2 * 3 ^ 2", "18"},
    {"1 + 2 > bool 2", "1"},
    // A parenthesised group is an operand of its own: nothing rotates into it.
    {"(a + b) * x", "(a + b) * x"},
    {"a - (b - c)", "a - (b - c)"},
    {"(a or b) and c", "(a or b) and c"},
    {"(1 + 2) * 3", "9"},
    // Unary minus is "0 -" applied to one operand and takes part in balancing.
    {"-a", "0 - a"},
    {"-a * b", "0 - (a * b)"},
    {"-a ^ b", "0 - (a ^ b)"},
    {"-a + b", "(0 - a) + b"},
    {"- a + b", "(0 - a) + b"},
    {"-a or b", "(0 - a) or b"},
    {"- - a", "0 - (0 - a)"},
    {"a + -b * c", "a + (0 - (b * c))"},
    {"a * -b", "a * (0 - b)"},
    {"-a[5m]", "0 - a[5m]"},
    {"-2 ^ 2", "-4"},
    {"2 ^ -1", "0.5"},
    {"2 ^ -1 ^ 2", "0.5"},
    {"+a", "a"},
    {"+ + a", "a"},
    {"a + +b", "a + b"},
    {"-(a + b)", "0 - (a + b)"},
    // Operator words in any case, stored in lower case.
    {"A OR B", "A or B"},
    {"a AND b", "a and b"},
    {"a Unless b", "a unless b"},
    {"a ATAN2 b", "a atan2 b"},
    {"a Default b", "a default b"},
    {"a IF b", "a if b"},
    {"a IFNOT b", "a ifnot b"},
    {"a+b", "a + b"},
    {"a>=b", "a >= b"},
    // bool only after comparisons; modifiers in the order bool, group, join.
    {"a > bool b", "a > bool b"},
    {"a > BOOL 1", "a > bool 1"},
    {"a == bool on(x) group_right b", "a == bool on (x) group_right () b"},
    {"a + on(x) group_left(y) b", "a + on (x) group_left (y) b"},
    {"a + on(x) group_left b", "a + on (x) group_left () b"},
    {"a + on(x) group_left() b", "a + on (x) group_left () b"},
    {"a + ON(x) b", "a + on (x) b"},
    {"a + Ignoring(x) Group_Left (y, z) b", "a + ignoring (x) group_left (y, z) b"},
    {"a / on(x) group_right(y, z) b", "a / on (x) group_right (y, z) b"},
    {"a + on(x, y) b", "a + on (x, y) b"},
    {"a * ignoring() b", "a * ignoring () b"},
    {"a and on(x) b", "a and on (x) b"},
    {"a unless on() b", "a unless on () b"},
    {"a or ignoring(x) b", "a or ignoring (x) b"},
    // After the join modifier (or after a group modifier) "bool" is an operand.
    {"a > bool on(x) group_left bool", "a > bool on (x) group_left () bool"},
    // Modifiers stay with their operator when it moves.
    {"a * on(x) b + c", "(a * on (x) b) + c"},
    {"a + b * on(x) group_left c", "a + (b * on (x) group_left () c)"},
    {"a > bool b or c", "(a > bool b) or c"},
    // WITH only before "(": otherwise "with" is a name.
    {"with (x = 1) x", "1"},
    {"with + 1", "with + 1"},
    {"with", "with"},
    {"with[5m]", "with[5m]"},
    {"with{a=\"b\"}", "with{a=\"b\"}"},
    {"sum(with)", "sum(with)"},
    {"1 + WITH (x = 2) x * 3", "7"},
    // Parenthesised lists.
    {"()", "()"},
    {"(a)", "a"},
    {"(a,)", "a"},
    {"(a, b)", "(a, b)"},
    {"(a, b,)", "(a, b)"},
    {"((a))", "a"},
    {"((a, b))", "(a, b)"},
    {"(a, (b, c))", "(a, (b, c))"},
    {"(a, b)[5m]", "(a, b)[5m]"},
    // Operand kinds.
    {"5m", "5m"},
    {"5m + 1", "5m + 1"},
    {"\"s\"", "\"s\""},
    {"{a=\"b\"} + 1", "{a=\"b\"} + 1"},
    {"inf + x", "+Inf + x"},
    {"x # trailing comment", "x"},
    {"x +\n# comment\ny", "x + y"},
};

namespace {

TEST(ParseExpr, CanonicalText) {
  ExpectCanonicalTexts(kExprCodeCases);
}

TEST(ParseExpr, Errors) {
  const ErrorCase cases[] = {
      {"a + bool b", R"x(bool modifier cannot be applied to "+"; unparsed data: "bool b")x"},
      {"a AND BOOL b", R"x(bool modifier cannot be applied to "and"; unparsed data: "BOOL b")x"},
      {"x default bool y",
       R"x(bool modifier cannot be applied to "default"; unparsed data: "bool y")x"},
      {"a + bool", R"x(bool modifier cannot be applied to "+"; unparsed data: "bool")x"},
      {"a and on(x) group_left(y) b",
       R"x(modifier "group_left" cannot be applied to "and"; unparsed data: "group_left(y) b")x"},
      {"a or ignoring(x) GROUP_RIGHT b",
       R"x(modifier "GROUP_RIGHT" cannot be applied to "or"; unparsed data: "GROUP_RIGHT b")x"},
      {"a unless on() group_left b",
       R"x(modifier "group_left" cannot be applied to "unless"; unparsed data: "group_left b")x"},
      // A join word without a group modifier is an operand; what follows is left.
      {"a + group_left b", R"x(unparsed data left: "b")x"},
      {"a + on(x) bool b", R"x(unparsed data left: "b")x"},
      {"a == on(x) bool b", R"x(unparsed data left: "b")x"},
      // on/ignoring directly after an operator always want a label list.
      {"a + on", R"x(identList: unexpected token ""; want "("; unparsed data: "")x"},
      {"a + on b", R"x(identList: unexpected token "b"; want "("; unparsed data: "b")x"},
      {"a * on(x) group_left (b + c)",
       R"x(identList: unexpected token "+"; want ",", ")"; unparsed data: "+ c)")x"},
      {"a +", R"x(singleExpr: unexpected token ""; want "(", "{", "-", "+"; unparsed data: "")x"},
      {"a > bool",
       R"x(singleExpr: unexpected token ""; want "(", "{", "-", "+"; unparsed data: "")x"},
      {"a + on(x) group_left(y)",
       R"x(singleExpr: unexpected token ""; want "(", "{", "-", "+"; unparsed data: "")x"},
      {"-", R"x(singleExpr: unexpected token ""; want "(", "{", "-", "+"; unparsed data: "")x"},
      {"a * * b",
       R"x(singleExpr: unexpected token "*"; want "(", "{", "-", "+"; unparsed data: "* b")x"},
      {")", R"x(singleExpr: unexpected token ")"; want "(", "{", "-", "+"; unparsed data: ")")x"},
      {"]", R"x(singleExpr: unexpected token "]"; want "(", "{", "-", "+"; unparsed data: "]")x"},
      {"=", R"x(singleExpr: unexpected token "="; want "(", "{", "-", "+"; unparsed data: "=")x"},
      {"(a,,b)",
       R"x(singleExpr: unexpected token ","; want "(", "{", "-", "+"; unparsed data: ",b)")x"},
      {"(,)",
       R"x(singleExpr: unexpected token ","; want "(", "{", "-", "+"; unparsed data: ",)")x"},
      {"(a b)", R"x(parensExpr: unexpected token "b"; want "," or ")"; unparsed data: "b)")x"},
      {"(a", R"x(parensExpr: unexpected token ""; want "," or ")"; unparsed data: "")x"},
      {"(a, b]", R"x(identExpr: unexpected token "]"; want "(", "{", "[", ")", "," or "@"; )x"
                 R"x(unparsed data: "]")x"},
      {"(1 2)", R"x(parensExpr: unexpected token "2"; want "," or ")"; unparsed data: "2)")x"},
      {"a + b )", R"x(unparsed data left: ")")x"},
      {"a ,", R"x(unparsed data left: ",")x"},
      {"(a) (b)", R"x(unparsed data left: "(b)")x"},
      {"with(a)", R"x(withArgExpr: unexpected token ")"; want "="; unparsed data: ")")x"},
  };
  ExpectErrors(cases);
}

TEST(ParseExpr, UnaryMinusIsSubtractionFromZero) {
  Arena arena;
  auto* be = As<BinaryOpExpr>(MustParse("-a", arena));
  ASSERT_NE(be, nullptr);
  EXPECT_EQ(be->Op, BinaryOp::kSub);
  EXPECT_FALSE(be->Bool);
  EXPECT_TRUE(be->GroupModifier().empty());
  EXPECT_TRUE(be->JoinModifier().empty());
  auto* zero = As<NumberExpr>(be->Left());
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(zero->N, 0);
  EXPECT_FALSE(std::signbit(zero->N));
  EXPECT_TRUE(Is<MetricExpr>(be->Right()));

  // A number operand is folded into one negative number.
  auto* n = As<NumberExpr>(MustParse("-1", arena));
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->N, -1);
}

TEST(ParseExpr, OperatorFieldsAndModifiers) {
  Arena arena;
  auto* be = As<BinaryOpExpr>(MustParse("a > BOOL on(x, y) group_left b", arena));
  ASSERT_NE(be, nullptr);
  EXPECT_EQ(be->Op, BinaryOp::kGt);
  EXPECT_TRUE(be->Bool);
  EXPECT_EQ(be->GroupModifier().Op, "on");
  ASSERT_TRUE(be->GroupModifier().hasArgs);
  ASSERT_EQ(be->GroupModifier().Args.size, 2u);
  EXPECT_EQ(be->GroupModifier().Args[0], "x");
  EXPECT_EQ(be->GroupModifier().Args[1], "y");
  // A join modifier written without a list has no list at all.
  EXPECT_EQ(be->JoinModifier().Op, "group_left");
  EXPECT_FALSE(be->JoinModifier().hasArgs);
  EXPECT_TRUE(be->JoinModifier().Args.empty());

  // An empty list is absent too, as is "()" after a join modifier.
  be = As<BinaryOpExpr>(MustParse("a * IGNORING() GROUP_RIGHT() b", arena));
  ASSERT_NE(be, nullptr);
  EXPECT_FALSE(be->Bool);
  EXPECT_EQ(be->GroupModifier().Op, "ignoring");
  EXPECT_FALSE(be->GroupModifier().hasArgs);
  EXPECT_EQ(be->JoinModifier().Op, "group_right");
  EXPECT_FALSE(be->JoinModifier().hasArgs);

  // Operator words are stored in lower case.
  be = As<BinaryOpExpr>(MustParse("a IfNot b", arena));
  ASSERT_NE(be, nullptr);
  EXPECT_EQ(be->Op, BinaryOp::kIfnot);
}

TEST(ParseExpr, ParenthesisedListsBecomeNamelessCalls) {
  Arena arena;
  auto* fe = As<FuncExpr>(MustParse("(a, b)", arena));
  ASSERT_NE(fe, nullptr);
  EXPECT_EQ(fe->Name, "");
  EXPECT_FALSE(fe->KeepMetricNames);
  ASSERT_EQ(fe->Args.size, 2u);
  EXPECT_EQ(ToString(fe->Args[0]), "a");
  EXPECT_EQ(ToString(fe->Args[1]), "b");

  fe = As<FuncExpr>(MustParse("()", arena));
  ASSERT_NE(fe, nullptr);
  EXPECT_EQ(fe->Name, "");
  EXPECT_EQ(fe->Args.size, 0u);

  // One item in any number of parentheses is the item itself.
  EXPECT_TRUE(Is<MetricExpr>(MustParse("((a))", arena)));
  EXPECT_TRUE(Is<MetricExpr>(MustParse("(a,)", arena)));
  auto* be = As<BinaryOpExpr>(MustParse("(a + b) * x", arena));
  ASSERT_NE(be, nullptr);
  EXPECT_TRUE(Is<BinaryOpExpr>(be->Left()));
}

}  // namespace
}  // namespace promsplit
