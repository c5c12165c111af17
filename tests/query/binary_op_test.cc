/*
 * Tests the keyword scanner, the aggregate-name lookup and the binary-operator table with its
 * evaluation functions. Keyword and operator tests run every accepted word through Spellings, so a
 * lookup must ignore letter case yet still reject near misses, escaped tokens and any changed
 * byte. Operator rows are checked for priority, class, associativity, comparison predicate and the
 * round trip through binaryOpRow before their eval functions are run on tables of operands.
 * Results are compared with SameDouble so that NaN and the sign of zero both count.
 */
#include "query/tree/binary_op.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "query/scanning/keywords.h"
#include "query/tree/binary_op_funcs.h"

namespace promsplit {
namespace {

// Shared operands for the evaluation tables; kNaN is a quiet NaN that compares unequal to itself
// with ==, which is why results go through SameDouble rather than plain equality.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = std::numbers::pi;

// Lower, upper, capitalised and alternating spellings of a word.
std::vector<std::string> Spellings(std::string_view word) {
  // Every copy starts as the word itself. upper is filled byte by byte, and alt takes the upper
  // byte only at odd indices, so "bool" gives "bool", "BOOL", "Bool" and "bOoL"; '_' and digits
  // pass through toupper unchanged.
  std::string lower(word), upper(word), title(word), alt(word);
  for (size_t i = 0; i < word.size(); ++i) {
    // The cast to unsigned char keeps bytes above 127 out of toupper's undefined negative range.
    upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[i])));
    if (i % 2 == 1) alt[i] = upper[i];
  }
  // Needs a non-empty word; every caller passes one.
  title[0] = upper[0];
  return {lower, upper, title, alt};
}

TEST(Keywords, FoundInAnyLetterCaseNeverEscaped) {
  struct Case {
    Word word;
    std::vector<std::string_view> yes;
    std::vector<std::string_view> no;
  };
  // Each "no" entry is a prefix or an extension of a keyword, so a match must cover the whole
  // token and not just its start.
  const std::vector<Case> cases = {
      {Word::kBool, {"bool"}, {"boo", "bools"}},
      {Word::kOn, {"on"}, {"o", "onn"}},
      {Word::kIgnoring, {"ignoring"}, {"ignore"}},
      {Word::kGroupLeft, {"group_left"}, {"group_", "group_lef"}},
      {Word::kGroupRight, {"group_right"}, {"group_righ"}},
      {Word::kBy, {"by"}, {"b", "bye"}},
      {Word::kWithout, {"without"}, {"withou"}},
      {Word::kKeepMetricNames, {"keep_metric_names"}, {"keep_metric_name", "keep_metric_names_"}},
      {Word::kWith, {"with"}, {"wit", "withx"}},
      {Word::kOffset, {"offset"}, {"offse", "offsets"}},
      {Word::kLimit, {"limit"}, {"limits"}},
      {Word::kInf, {"inf"}, {"infinity", "+inf", "in"}},
      {Word::kNan, {"nan"}, {"nan1", "nans"}},
      {Word::kOperator,
       {"and", "or", "unless", "atan2", "if", "ifnot", "default"},
       {"andx", "atan"}},
  };
  for (const Case& c : cases) {
    for (std::string_view w : c.yes) {
      for (const std::string& s : Spellings(w)) {
        const Keyword* k = LookupKeyword(s);
        ASSERT_NE(k, nullptr) << s;
        EXPECT_EQ(k->word, c.word) << s;
        EXPECT_EQ(k->name, w) << s;
        // For operator keywords, the row reached through the keyword's op id must carry the same
        // lowercase name.
        if (c.word == Word::kOperator) {
          EXPECT_EQ(binaryOpRow(k->op).name, w) << s;
        }
      }
      // Tokens are tested as written: an escape never makes a keyword.
      std::string escaped = "\\";
      escaped += w;
      EXPECT_EQ(LookupKeyword(escaped), nullptr) << escaped;
    }
    for (std::string_view w : c.no) EXPECT_EQ(LookupKeyword(w), nullptr) << w;
  }
  // The empty token and ordinary identifiers, label names included, must not be taken for
  // keywords.
  for (std::string_view w : {"", "a", "x", "rate", "up", "__name__", "job"}) {
    EXPECT_EQ(LookupKeyword(w), nullptr) << w;
  }
}

// A keyword's token is compared a few bytes at a time: any one byte
// changed, at any place of any keyword, turns it away unless it is the same
// letter in the other case (or makes another keyword, which it then
// spells); the token is read only within its own bytes.
TEST(Keywords, EveryByteOfEveryKeywordCounts) {
  // Aggregate names such as "sum2" and "topk_median" are in the list, so LookupKeyword must return
  // a row for each of them, as the assertion below requires.
  std::vector<std::string_view> words = {
      "and",     "or",       "unless",     "atan2",       "if",           "ifnot",
      "default", "with",     "offset",     "bool",        "by",           "without",
      "on",      "ignoring", "group_left", "group_right", "limit",        "keep_metric_names",
      "inf",     "nan",      "sum2",       "topk_median", "count_values", "bottomk_median",
      "max",     "min",      "mad",        "topk",        "bottomk",      "zscore"};
  for (std::string_view w : words) {
    const Keyword* want = LookupKeyword(w);
    ASSERT_NE(want, nullptr) << w;
    for (size_t at = 0; at < w.size(); ++at) {
      for (int b = 0; b < 256; ++b) {
        // The buffer holds exactly the token's bytes with no terminator, so any read past the
        // token falls outside the allocation.
        std::unique_ptr<char[]> token(new char[w.size()]);
        std::memcpy(token.get(), w.data(), w.size());
        token[at] = static_cast<char>(b);
        char c = w[at];
        // A replacement counts as the same only when it is the original byte or the upper-case
        // form of a lowercase letter; '_' and digits match only themselves.
        bool same = b == c || (c >= 'a' && c <= 'z' && b == c - 'a' + 'A');
        std::string_view t(token.get(), w.size());
        const Keyword* k = LookupKeyword(t);
        // An unchanged or case-changed token must find the very same row. Any other byte must give
        // either null or a different keyword whose name equals the token ignoring case, for
        // example "on" from "or" when 'r' becomes 'n'.
        if (same) {
          ASSERT_EQ(k, want) << w << ": byte " << b << " at " << at;
        } else {
          // Another keyword may be one byte away ("any" from "and").
          ASSERT_TRUE(k == nullptr || (k != want && EqualsLower(t, k->name)))
              << w << ": byte " << b << " at " << at;
        }
      }
    }
  }
}

// Each of the names maps, in every spelling, to its lowercase form, and LookupAggrFunc returns an
// empty view for anything else.
TEST(Keywords, AggregateNames) {
  const std::vector<std::string_view> names = {"any",          "avg",         "bottomk",
                                               "bottomk_avg",  "bottomk_max", "bottomk_median",
                                               "bottomk_last", "bottomk_min", "count",
                                               "count_values", "distinct",    "geomean",
                                               "group",        "histogram",   "limitk",
                                               "mad",          "max",         "median",
                                               "min",          "mode",        "outliers_mad",
                                               "outliersk",    "quantile",    "quantiles",
                                               "stddev",       "stdvar",      "sum",
                                               "sum2",         "topk",        "topk_avg",
                                               "topk_max",     "topk_median", "topk_last",
                                               "topk_min",     "zscore"};
  // Pins the count, so that adding or dropping a name without updating the list fails here.
  ASSERT_EQ(names.size(), 35u);
  for (std::string_view name : names) {
    for (const std::string& s : Spellings(name)) {
      EXPECT_EQ(LookupAggrFunc(s), name) << s;
    }
  }
  // "limit" and "by" are keywords but not aggregates, so the aggregate lookup must still turn them
  // away, as it does prefixes, extensions and an escaped name.
  for (std::string_view s : {"sum3", "limit", "", "su", "sums", "\\sum", "topk_", "rate",
                             "count_value", "outliers", "quantiles_", "by"}) {
    EXPECT_EQ(LookupAggrFunc(s), "") << s;
  }
}

TEST(BinaryOp, RowsOfTheTable) {
  using C = BinaryOpClass;
  constexpr C A = C::kArithmetic, Cmp = C::kComparison, L = C::kLogicalSet, If = C::kConditional;
  struct Case {
    std::string_view op;
    int priority;
    BinaryOpClass cls;
  };
  // Priorities run from ^ at 6 down to default at -1, and operators sharing a level share a
  // priority.
  const std::vector<Case> ops = {
      {"^", 6, A},   {"*", 5, A},    {"/", 5, A},      {"%", 5, A},         {"atan2", 5, A},
      {"+", 4, A},   {"-", 4, A},    {"==", 3, Cmp},   {"!=", 3, Cmp},      {"<", 3, Cmp},
      {">", 3, Cmp}, {"<=", 3, Cmp}, {">=", 3, Cmp},   {"and", 2, L},       {"unless", 2, L},
      {"or", 1, L},  {"if", 0, If},  {"ifnot", 0, If}, {"default", -1, If},
  };
  for (const Case& c : ops) {
    for (const std::string& s : Spellings(c.op)) {
      const BinaryOpInfo* row = LookupBinaryOp(s);
      ASSERT_NE(row, nullptr) << s;
      EXPECT_EQ(row->name, c.op) << s;
      EXPECT_EQ(row->priority, c.priority) << s;
      EXPECT_EQ(row->cls, c.cls) << s;
      // Only ^ is right-associative.
      EXPECT_EQ(row->rightAssociative, c.op == "^") << s;
      // The holds predicate is present exactly for the six comparisons and null for every other
      // class.
      EXPECT_EQ(row->holds != nullptr, c.cls == Cmp) << s;
      // binaryOpRow(id) must return the very row pointer that the lookup returned, so each id
      // indexes its own row.
      EXPECT_EQ(&binaryOpRow(row->id), row) << s;
    }
  }
  // Label matchers, partial or extended operator words, modifier keywords and escaped operators
  // are not binary operators.
  for (std::string_view s : {"", "=", "=~", "!~", "!", "<>", "=>", "**", "atan", "atan2x", "andd",
                             "bool", "on", "defaults", "&&", "\\and", "foo"}) {
    EXPECT_EQ(LookupBinaryOp(s), nullptr) << s;
  }
}

// holds receives the sign of an ordering: negative for less, zero for equal, positive for greater.
// Using -3 and 2 shows that any magnitude is accepted, not just -1 and 1.
TEST(BinaryOp, ComparisonsOfOrders) {
  struct Case {
    std::string_view op;
    bool less, same, greater;
  };
  const std::vector<Case> cases = {
      {"==", false, true, false}, {"!=", true, false, true}, {"<", true, false, false},
      {">", false, false, true},  {"<=", true, true, false}, {">=", false, true, true},
  };
  for (const Case& c : cases) {
    const BinaryOpInfo* row = LookupBinaryOp(c.op);
    EXPECT_EQ(row->holds(-3), c.less) << c.op;
    EXPECT_EQ(row->holds(0), c.same) << c.op;
    EXPECT_EQ(row->holds(2), c.greater) << c.op;
  }
}

// Any NaN matches a wanted NaN; otherwise the values must be equal and share a sign bit, so 0 and
// -0.0 differ here even though == treats them as equal.
bool SameDouble(double got, double want) {
  if (std::isnan(want)) return std::isnan(got);
  return got == want && std::signbit(got) == std::signbit(want);
}

TEST(BinaryOp, EvalNumber) {
  struct Case {
    std::string_view op;
    double l, r;
    bool isBool;
    double want;
  };
  // Without bool, a comparison that holds yields the left value and otherwise NaN; with bool it
  // yields 1 or 0. NaN counts as equal to NaN, so NaN == NaN gives NaN (the left value) and 1 with
  // bool, while ordered comparisons involving NaN never hold. The logical and conditional
  // operators follow these cases: and returns the left value, unless returns NaN, default replaces
  // a NaN left with the right, if keeps the left only when the right is not NaN, and ifnot only
  // when it is.
  const std::vector<Case> cases = {
      // Comparisons: left or NaN without bool, 1 or 0 with it.
      {"==", 1, 1, false, 1},
      {"==", 2, 1, false, kNaN},
      {"==", 0, -0.0, true, 1},
      {"==", kNaN, kNaN, false, kNaN},
      {"==", kNaN, kNaN, true, 1},
      {"==", kNaN, 1, true, 0},
      {"!=", kNaN, kNaN, true, 0},
      {"!=", kNaN, 1, false, kNaN},
      {"!=", kNaN, 1, true, 1},
      {"!=", 1, kNaN, false, 1},
      {"!=", 1, 1, true, 0},
      {">", 2, 1, false, 2},
      {">", 1, 2, false, kNaN},
      {">", 1, 2, true, 0},
      {">", kNaN, 1, true, 0},
      {"<", 1, kNaN, true, 0},
      {"<", -kInf, kInf, false, -kInf},
      {">=", 3, 3, false, 3},
      {">=", kNaN, kNaN, true, 0},
      {"<=", -0.0, 0, false, -0.0},
      {"<=", kNaN, kNaN, true, 0},
      // Arithmetic; bool plays no part.
      {"+", 1, 2, false, 3},
      {"+", 1, 2, true, 3},
      {"+", 0.1, 0.2, false, 0.30000000000000004},
      {"+", kInf, -kInf, false, kNaN},
      {"-", 1, 2, false, -1},
      {"-", 0, 0, false, 0},
      {"*", 3, -0.5, false, -1.5},
      {"*", 0, kInf, false, kNaN},
      {"/", 1, 0, false, kInf},
      {"/", -1, 0, false, -kInf},
      {"/", 1, -0.0, false, -kInf},
      {"/", 0, 0, false, kNaN},
      {"/", 7, 2, false, 3.5},
      // Remainder: sign of the left operand, exact.
      {"%", -5, 3, false, -2},
      {"%", 5, -3, false, 2},
      {"%", -5, -3, false, -2},
      {"%", 5.5, 2, false, 1.5},
      {"%", -6, 3, false, -0.0},
      {"%", -0.0, 3, false, -0.0},
      {"%", 0.5, 0.1, false, 0.09999999999999998},
      {"%", 1, 0, false, kNaN},
      {"%", 1, -0.0, false, kNaN},
      {"%", kInf, 2, false, kNaN},
      {"%", -kInf, kInf, false, kNaN},
      {"%", kNaN, 2, false, kNaN},
      {"%", 2, kNaN, false, kNaN},
      {"%", 5, kInf, false, 5},
      {"%", -5, -kInf, false, -5},
      // Power: the IEEE special cases.
      {"^", 2, 10, false, 1024},
      {"^", 2, -1, false, 0.5},
      {"^", -8, 3, false, -512},
      {"^", kNaN, 0, false, 1},
      {"^", kNaN, -0.0, false, 1},
      {"^", kInf, 0, false, 1},
      {"^", 0, 0, false, 1},
      {"^", 1, kNaN, false, 1},
      {"^", 1, kInf, false, 1},
      {"^", 1, -kInf, false, 1},
      {"^", -1, kInf, false, 1},
      {"^", 2, kNaN, false, kNaN},
      {"^", kNaN, 1, false, kNaN},
      {"^", -8, 1.0 / 3, false, kNaN},
      {"^", -2, 0.5, false, kNaN},
      {"^", 0, -1, false, kInf},
      {"^", -0.0, -1, false, -kInf},
      {"^", -0.0, 3, false, -0.0},
      {"^", 0.5, kInf, false, 0},
      {"^", 2, -kInf, false, 0},
      {"^", -kInf, 3, false, -kInf},
      {"^", -kInf, -3, false, -0.0},
      // atan2 of (y = left, x = right): exact special cases.
      {"atan2", 0, 1, false, 0},
      {"atan2", -0.0, 1, false, -0.0},
      {"atan2", 0, -1, false, kPi},
      {"atan2", -0.0, -1, false, -kPi},
      {"atan2", 0, 0, false, 0},
      {"atan2", -0.0, 0, false, -0.0},
      {"atan2", 0, -0.0, false, kPi},
      {"atan2", -0.0, -0.0, false, -kPi},
      {"atan2", 1, 0, false, kPi / 2},
      {"atan2", -1, -0.0, false, -kPi / 2},
      {"atan2", kInf, 1, false, kPi / 2},
      {"atan2", 1, -kInf, false, kPi},
      {"atan2", -1, kInf, false, -0.0},
      {"atan2", kNaN, 1, false, kNaN},
      {"atan2", 1, kNaN, false, kNaN},
      // Set operators and conditionals.
      {"and", 1, 2, false, 1},
      {"and", kNaN, 2, false, kNaN},
      {"or", 1, kNaN, false, 1},
      {"unless", 1, 2, false, kNaN},
      {"default", kNaN, 2, false, 2},
      {"default", 1, 2, false, 1},
      {"default", kNaN, kNaN, false, kNaN},
      {"if", 1, kNaN, false, kNaN},
      {"if", 1, 0, false, 1},
      {"ifnot", 1, kNaN, false, 1},
      {"ifnot", 1, 0, false, kNaN},
      // The operator is matched in any letter case.
      {"AND", 1, 2, false, 1},
      {"Unless", 1, 2, false, kNaN},
      {"DEFAULT", kNaN, 2, false, 2},
      {"IfNot", 1, kNaN, false, 1},
      {"ATAN2", 0, -1, false, kPi},
  };
  for (const Case& c : cases) {
    // The operator is looked up by text in the case written, and eval takes the left operand, the
    // right operand and the bool flag.
    double got = LookupBinaryOp(c.op)->eval(c.l, c.r, c.isBool);
    // EXPECT_PRED2 prints both got and want on a failure, and the streamed text adds the operation
    // itself.
    EXPECT_PRED2(SameDouble, got, c.want)
        << c.l << " " << c.op << (c.isBool ? " bool " : " ") << c.r;
  }
}

// Away from the exact special cases, atan2 need only be faithful: check the
// quadrant and the value to a few units in the last place.
TEST(BinaryOp, Atan2Quadrants) {
  struct Case {
    double y, x, want;
  };
  // Infinite operands land on the odd multiples of π/4 in the quadrant given by their signs.
  const std::vector<Case> cases = {
      {1, 1, kPi / 4},
      {1, -1, 3 * kPi / 4},
      {-1, -1, -3 * kPi / 4},
      {-1, 1, -kPi / 4},
      {kInf, kInf, kPi / 4},
      {kInf, -kInf, 3 * kPi / 4},
      {-kInf, -kInf, -3 * kPi / 4},
      {-kInf, kInf, -kPi / 4},
  };
  for (const Case& c : cases) {
    // EXPECT_DOUBLE_EQ allows a difference of up to four units in the last place.
    EXPECT_DOUBLE_EQ(LookupBinaryOp("atan2")->eval(c.y, c.x, false), c.want)
        << "atan2(" << c.y << ", " << c.x << ")";
  }
}

TEST(BinaryOp, ComparisonFunctions) {
  struct Case {
    double l, r;
    bool eq, neq, gt, lt, gte, lte;
  };
  // Eq treats NaN as equal to NaN and Neq is its exact negation, while the four ordering functions
  // are false whenever either side is NaN, so Gte(NaN, NaN) is false although Eq is true. 0 and
  // -0.0 compare as equal.
  const std::vector<Case> cases = {
      {1, 1, true, false, false, false, true, true},
      {1, 2, false, true, false, true, false, true},
      {2, 1, false, true, true, false, true, false},
      {0, -0.0, true, false, false, false, true, true},
      {kNaN, kNaN, true, false, false, false, false, false},
      {kNaN, 1, false, true, false, false, false, false},
      {1, kNaN, false, true, false, false, false, false},
      {kInf, kInf, true, false, false, false, true, true},
  };
  for (const Case& c : cases) {
    // Labels all six checks for a case with its operands, so a failure shows which pair broke.
    SCOPED_TRACE(testing::Message() << c.l << " vs " << c.r);
    EXPECT_EQ(binaryop::Eq(c.l, c.r), c.eq);
    EXPECT_EQ(binaryop::Neq(c.l, c.r), c.neq);
    EXPECT_EQ(binaryop::Gt(c.l, c.r), c.gt);
    EXPECT_EQ(binaryop::Lt(c.l, c.r), c.lt);
    EXPECT_EQ(binaryop::Gte(c.l, c.r), c.gte);
    EXPECT_EQ(binaryop::Lte(c.l, c.r), c.lte);
  }
}

}  // namespace
}  // namespace promsplit
