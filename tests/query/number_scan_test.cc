/*
 * Tests the numeric scanners used by the lexer. These cover integer-prefix detection for 0x, 0o,
 * 0b and leading-zero forms, the byte length of an unsigned number and its error messages, and the
 * length of a duration made of unit-suffixed parts. It also covers the whole-string and prefix
 * predicates built on them. Lengths are byte counts from the start of the text, and -1 marks a
 * duration that is not there.
 */
#include "query/scanning/number_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/arena.h"

namespace promsplit {
namespace {

TEST(NumberScan, SpecialIntegerPrefix) {
  struct Case {
    std::string_view s;
    size_t skip;
    bool isHex;
  };
  const std::vector<Case> cases = {
      {"", 0, false},   {"0", 0, false},     {"1x", 0, false},  {"x0", 0, false},
      {"0x", 2, true},  {"0X1F", 2, true},   {"0xg", 2, true},  {"0o17", 2, false},
      {"0O", 2, false}, {"0b101", 2, false}, {"0B", 2, false},  {"017", 1, false},
      {"08", 1, false}, {"00", 1, false},    {"0.5", 0, false}, {"0e3", 0, false},
      {"0a", 0, false}, {"0_1", 0, false},   {"0 1", 0, false},
  };
  for (const Case& c : cases) {
    // "0x" and "0X" skip 2 and are hex; "0o" and "0b" in either case skip 2 without hex. A zero
    // followed by a digit skips 1. A zero followed by '.', 'e', another letter, '_' or a space,
    // and empty text, skip 0.
    SpecialIntegerPrefix p = scanSpecialIntegerPrefix(c.s);
    EXPECT_EQ(p.skipChars, c.skip) << c.s;
    EXPECT_EQ(p.isHex, c.isHex) << c.s;
    // The predicate must agree with a non-zero skip for every case.
    EXPECT_EQ(isSpecialIntegerPrefix(c.s), c.skip > 0) << c.s;
  }
}

TEST(NumberScan, PositiveNumberExtent) {
  struct Case {
    std::string_view s;
    size_t want;
  };
  // A second '.' or a second 'e' ends the number. The 'e' in "0x1e3" is a hex digit, so the extent
  // is 5. "0b12" takes 4, and "0x" with no digits still takes 2. Underscores and unit letters are
  // left for the next token, so "1_000" and "5m" stop at 1.
  const std::vector<Case> cases = {
      {"1", 1},        {"123 + x", 3}, {"1.5e3", 5}, {"1E-3", 4},  {"1e+3x", 4}, {".5", 2},
      {".5.5", 2},     {"1.5.3", 3},   {"1e5e3", 3}, {"2.50)", 4}, {"0x1F", 4},  {"0X1fg", 4},
      {"0xAbCdEf", 8}, {"0x", 2},      {"0x1.5", 3}, {"0x1e3", 5}, {"0o17", 4},  {"017", 3},
      {"0b101", 5},    {"0b", 2},      {"08", 2},    {"01.5", 4},  {"0.5", 3},   {"0e3", 3},
      {"1_000", 1},    {"5m", 1},      {"1.5h", 3},  {"1e3m", 3},  {"0b12", 4},
  };
  Arena arena;
  for (const Case& c : cases) {
    Result<size_t> n = scanPositiveNumber(c.s, arena);
    ASSERT_TRUE(n.ok()) << c.s << ": " << n.status().message();
    EXPECT_EQ(*n, c.want) << c.s;
  }
}

TEST(NumberScan, PositiveNumberErrors) {
  struct Case {
    std::string_view s;
    std::string_view err;
  };
  // The message quotes the whole rest of the text, not just the number.
  const std::vector<Case> cases = {
      {"", "number cannot be empty"},
      {"1.", "missing fractional part in \"1.\""},
      {"1.e5", "missing fractional part in \"1.e5\""},
      {"1. + 2", "missing fractional part in \"1. + 2\""},
      {"5.m", "missing fractional part in \"5.m\""},
      {"1e", "missing exponent part in \"1e\""},
      {"1E+", "missing exponent part in \"1E+\""},
      {"1e-", "missing exponent part in \"1e-\""},
      {"1ex", "missing exponent part in \"1ex\""},
      {"1.5e-x y", "missing exponent part in \"1.5e-x y\""},
      {"017e", "missing exponent part in \"017e\""},
  };
  Arena arena;
  for (const Case& c : cases) {
    Result<size_t> n = scanPositiveNumber(c.s, arena);
    ASSERT_FALSE(n.ok()) << c.s;
    EXPECT_EQ(n.status().message(), c.err);
  }
}

// One part of a duration: a later part may be negative, the first may not.
TEST(NumberScan, DurationParts) {
  struct Case {
    std::string_view s;
    bool canBeNegative;
    int64_t want;
  };
  // Units are lowercase only. "ms" is taken before "m" ("5msx" is 3), while "5min" takes only "m".
  // A fraction needs digits on both sides of the dot, and a number without a unit is no part.
  const std::vector<Case> cases = {
      {"5m", false, 2},   {"1ms", false, 3},  {"1.5h", false, 4}, {"1.5ms", false, 5},
      {"2w", false, 2},   {"1y", false, 2},   {"3i", false, 2},   {"1d", false, 2},
      {"10s", false, 3},  {"5mx", false, 2},  {"5msx", false, 3}, {"5min", false, 2},
      {"", false, -1},    {"5", false, -1},   {"m", false, -1},   {"5M", false, -1},
      {"5H", false, -1},  {"5x", false, -1},  {"5.", false, -1},  {"5.m", false, -1},
      {"5.5", false, -1}, {".5m", false, -1}, {"-5m", false, -1}, {"-5m", true, 3},
      {"-1.5h", true, 5}, {"-m", true, 2},    {"-ms", true, 3},   {"-", true, -1},
      {"-x", true, -1},   {"--5m", true, -1}, {"", true, -1},
  };
  for (const Case& c : cases) {
    if (!c.canBeNegative) {
      EXPECT_EQ(scanDuration(c.s), c.want) << c.s;
      continue;
    }
    // A negative part can only follow another part, so each case is put after "1h" and the
    // expected length grows by 2. For example, "-5m" becomes "1h-5m" and is 5; a rejected part
    // leaves just 2.
    std::string after = "1h" + std::string(c.s);
    EXPECT_EQ(scanDuration(after), c.want < 0 ? 2 : 2 + c.want) << after;
  }
}

TEST(NumberScan, Duration) {
  struct Case {
    std::string_view s;
    int64_t want;
  };
  // Parts join only with nothing between them: a space ends the duration ("1h -30m" is 2), and so
  // does a trailing number with no unit ("5m30" is 2) or a second minus ("1h--5m" is 2).
  const std::vector<Case> cases = {
      {"5m", 2},        {"1h30m", 5}, {"1h-30m", 6},       {"1h -30m", 2},       {"5m30", 2},
      {"5min", 2},      {"1h-m", 4},  {"5m-my_metric", 4}, {"1h30m15s10ms", 12}, {"1h1.5m", 6},
      {"1d-1h-1m]", 8}, {"5m.", 2},   {"1s-", 2},          {"1m5", 2},           {"1h--5m", 2},
      {"", -1},         {"5", -1},    {"-5m", -1},         {".5m", -1},          {"5.m", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(scanDuration(c.s), c.want) << c.s;

  // True only when the duration covers the whole text, so a trailing space or a unitless "30"
  // makes it false.
  EXPECT_TRUE(isPositiveDuration("5m"));
  EXPECT_TRUE(isPositiveDuration("1h-30m"));
  EXPECT_FALSE(isPositiveDuration("5m "));
  EXPECT_FALSE(isPositiveDuration("5m30"));
  EXPECT_FALSE(isPositiveDuration("5"));
  EXPECT_FALSE(isPositiveDuration("-5m"));
  EXPECT_FALSE(isPositiveDuration(""));
}

TEST(NumberScan, PositiveNumberPrefix) {
  // A digit, or a dot followed by a digit, starts a positive number; a sign or a lone dot does
  // not.
  EXPECT_TRUE(isPositiveNumberPrefix("0"));
  EXPECT_TRUE(isPositiveNumberPrefix("9x"));
  EXPECT_TRUE(isPositiveNumberPrefix(".5"));
  EXPECT_FALSE(isPositiveNumberPrefix("."));
  EXPECT_FALSE(isPositiveNumberPrefix(".x"));
  EXPECT_FALSE(isPositiveNumberPrefix("-1"));
  EXPECT_FALSE(isPositiveNumberPrefix("x1"));
  EXPECT_FALSE(isPositiveNumberPrefix(""));
}

}  // namespace
}  // namespace promsplit
