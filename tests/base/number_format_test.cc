#include "base/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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

TEST(NumberFormat, LongestTextFitsTheBuffer) {
  EXPECT_LE(Fmt(-1.2345678901234567e-300).size(), kMaxNumberText);
}

}  // namespace
}  // namespace promsplit
