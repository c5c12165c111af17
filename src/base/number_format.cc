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
