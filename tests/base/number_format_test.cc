#include "base/number_format.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace promsplit {
namespace {

std::string Fmt(double v) {
  std::string s;
  AppendNumber(s, v);
  return s;
}

TEST(NumberFormat, Layout) {
  struct Case {
    double v;
    const char* want;
  } cases[] = {
      {0, "0"},
      {-0.0, "-0"},
      {1, "1"},
      {-1, "-1"},
      {1.5, "1.5"},
      {100000, "100000"},
      {123456, "123456"},
      {1000000, "1e+06"},
      {1234567, "1.234567e+06"},
      {1234567.5, "1.2345675e+06"},
      {0.0001, "0.0001"},
      {0.00012, "0.00012"},
      {0.00001, "1e-05"},
      {1e300, "1e+300"},
      {2.5e-10, "2.5e-10"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e21, "1e+21"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {-std::numeric_limits<double>::min(), "-2.2250738585072014e-308"},
      {9007199254740993.0, "9.007199254740992e+15"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "+Inf"},
      {-std::numeric_limits<double>::infinity(), "-Inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(Fmt(c.v), c.want) << c.want;
}

// In 1e-4 <= |v| < 1e6 the text is the plain form of the shortest digits
// that read back as v, which is what the C++ library's shortest fixed form
// gives: short decimals (their own path) and every other double alike.
TEST(NumberFormat, PlainRangeIsTheShortestFixedForm) {
  std::mt19937_64 rng(7);
  std::vector<double> values = {0.5,      0.99,      0.95,          1.25,  999999.95, 0.0001,
                                0.000123, 0.1 + 0.2, 123456.789012, -0.05, 1.0 / 3};
  for (int i = 0; i < 100000; ++i) {
    // Short decimals at every place, and doubles of every bit pattern.
    int places = 1 + static_cast<int>(rng() % 7);
    double v = static_cast<double>(rng() % 1000000000) / std::pow(10.0, places);
    values.push_back(i % 2 == 0 ? v : -v);
    double any = std::ldexp(static_cast<double>(rng() >> 11), -static_cast<int>(rng() % 80) + 10);
    values.push_back(any);
  }
  for (double v : values) {
    if (!(std::fabs(v) >= 1e-4 && std::fabs(v) < 1e6)) continue;
    char want[64];
    char* end = std::to_chars(want, want + sizeof(want), v, std::chars_format::fixed).ptr;
    ASSERT_EQ(Fmt(v), std::string(want, end)) << v;
  }
}

TEST(NumberFormat, LongestTextFitsTheBuffer) {
  EXPECT_LE(Fmt(-1.2345678901234567e-300).size(), kMaxNumberText);
}

}  // namespace
}  // namespace promsplit
