#include "base/number_format.h"

#include <double-conversion/double-to-string.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace promsplit {

size_t FormatNumber(double v, char* buf) {
  if (std::isnan(v)) {
    std::memcpy(buf, "NaN", 3);
    return 3;
  }
  if (std::isinf(v)) {
    std::memcpy(buf, v > 0 ? "+Inf" : "-Inf", 4);
    return 4;
  }
  // Most numbers in queries are small integers, whose shortest digits are
  // their decimal digits and whose exponent is below 6: plain form.
  if (v > -1e6 && v < 1e6 && v == static_cast<double>(static_cast<int32_t>(v)) &&
      !(v == 0 && std::signbit(v))) {
    return static_cast<size_t>(
        std::to_chars(buf, buf + kMaxNumberText, static_cast<int32_t>(v)).ptr - buf);
  }
  // Next most are short decimals (0.5, 0.99, 1.25): at the first k of
  // 1..6 for which v = m / 10^k with m an integer, m / 10^k is exact
  // enough to read back as v (it rounds once), and no shorter decimal
  // does (at fewer places the nearest one did not). Within 1e-4 <= |v| <
  // 1e6 one m at most fits a place, and the form is the plain one.
  if (double a = std::fabs(v); a >= 1e-4 && a < 1e6) {
    static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
    for (int k = 1; k <= 6; ++k) {
      double scaled = std::nearbyint(a * kPow10[k]);
      if (scaled >= 1e12 || scaled / kPow10[k] != a) continue;
      auto m = static_cast<int64_t>(scaled);
      char digits[24];
      char* end = std::to_chars(digits, digits + sizeof(digits), m).ptr;
      auto n = static_cast<int>(end - digits);
      char* out = buf;
      if (v < 0) *out++ = '-';
      if (n <= k) {
        *out++ = '0';
        *out++ = '.';
        for (int i = n; i < k; ++i) *out++ = '0';
        std::memcpy(out, digits, static_cast<size_t>(n));
        out += n;
      } else {
        std::memcpy(out, digits, static_cast<size_t>(n - k));
        out += n - k;
        *out++ = '.';
        std::memcpy(out, digits + n - k, static_cast<size_t>(k));
        out += k;
      }
      return static_cast<size_t>(out - buf);
    }
  }
  // The shortest digits that read back as v, closest to v among those, with
  // the position of the decimal point: v = 0.d1d2...dn × 10^point. Zero
  // gives the single digit 0 and point 1. One implementation for every
  // target: the WebAssembly C++ library has no floating-point to_chars.
  using double_conversion::DoubleToStringConverter;
  char digits[DoubleToStringConverter::kBase10MaximalLength + 1];
  bool negative = false;
  int length = 0, point = 0;
  DoubleToStringConverter::DoubleToAscii(v, DoubleToStringConverter::SHORTEST, 0, digits,
                                         sizeof(digits), &negative, &length, &point);
  size_t n = static_cast<size_t>(length);
  int exp = point - 1;  // the decimal exponent of the first digit

  char* out = buf;
  if (negative) *out++ = '-';
  if (exp < -4 || exp >= 6) {
    *out++ = digits[0];
    if (n > 1) {
      *out++ = '.';
      std::memcpy(out, digits + 1, n - 1);
      out += n - 1;
    }
    *out++ = 'e';
    *out++ = exp < 0 ? '-' : '+';
    int a = exp < 0 ? -exp : exp;
    if (a < 10) *out++ = '0';
    out = std::to_chars(out, out + 4, a).ptr;
  } else if (exp >= 0) {
    size_t whole = static_cast<size_t>(exp) + 1;
    for (size_t i = 0; i < whole; ++i) *out++ = i < n ? digits[i] : '0';
    if (n > whole) {
      *out++ = '.';
      std::memcpy(out, digits + whole, n - whole);
      out += n - whole;
    }
  } else {
    *out++ = '0';
    *out++ = '.';
    for (int i = 0; i < -exp - 1; ++i) *out++ = '0';
    std::memcpy(out, digits, n);
    out += n;
  }
  return static_cast<size_t>(out - buf);
}

}  // namespace promsplit
