#include "base/number_format.h"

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
  // to_chars in scientific form without a precision gives the shortest
  // digits that read back as v: "d[.ddd]e±XX".
  char sci[kMaxNumberText];
  char* end = std::to_chars(sci, sci + sizeof(sci), v, std::chars_format::scientific).ptr;
  const char* p = sci;
  char* out = buf;
  if (*p == '-') *out++ = *p++;
  char digits[20];
  size_t n = 0;
  for (; p < end && *p != 'e'; ++p) {
    if (*p != '.') digits[n++] = *p;
  }
  int exp = 0;
  std::from_chars(p + 1 + (p[1] == '+'), end, exp);
  if (n == 1 && digits[0] == '0') exp = 0;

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
