/*
 * Finds where number and duration tokens end, returning lengths rather than values.
 * scanPositiveNumber reads a prefix from scanSpecialIntegerPrefix, then hex digits, or decimal
 * digits with an optional fraction and exponent. scanDuration chains duration parts: the first is
 * unsigned, and each later one may carry a minus sign.
 */
#include "query/scanning/number_scan.h"

#include "base/format.h"
#include "query/scanning/ident.h"

namespace promsplit {

SpecialIntegerPrefix scanSpecialIntegerPrefix(std::string_view s) {
  // A lone "0", or text not starting with 0, has no prefix; "012" skips 1.
  if (s.size() < 2 || s[0] != '0') return {0, false};
  char c = s[1];
  if (isDecimalChar(c)) return {1, false};
  if (c == 'x' || c == 'X') return {2, true};
  if (c == 'o' || c == 'O' || c == 'b' || c == 'B') return {2, false};
  return {0, false};
}

namespace {

size_t SkipDigits(std::string_view s, size_t i) {
  while (i < s.size() && isDecimalChar(s[i])) ++i;
  return i;
}

}  // namespace

Result<size_t> scanPositiveNumber(std::string_view s, Arena& arena) {
  auto [skip, isHex] = scanSpecialIntegerPrefix(s);
  size_t i = skip;
  if (isHex) {
    while (i < s.size() && isHexChar(s[i])) ++i;
    return i;
  }
  i = SkipDigits(s, i);
  if (i == s.size()) {
    if (i == 0) return Errorf(arena, "number cannot be empty", {});
    return i;
  }
  // Any other byte ends the number here: "12m" gives 2.
  if (s[i] != '.' && s[i] != 'e' && s[i] != 'E') return i;
  if (s[i] == '.') {
    size_t j = SkipDigits(s, i + 1);
    if (j == i + 1) return Errorf(arena, "missing fractional part in %q", {s});
    i = j;
    if (i == s.size()) return i;
  }
  if (s[i] != 'e' && s[i] != 'E') return i;
  ++i;
  // An "e" must be followed by digits, after an optional sign, so "1e+" fails.
  if (i == s.size()) return Errorf(arena, "missing exponent part in %q", {s});
  if (s[i] == '-' || s[i] == '+') ++i;
  size_t j = SkipDigits(s, i);
  if (j == i) return Errorf(arena, "missing exponent part in %q", {s});
  return j;
}

namespace {

// Length of one duration part ("5m", "1.5h", "-30s" when canBeNegative), or -1.
int64_t scanSingleDuration(std::string_view s, bool canBeNegative) {
  if (s.empty()) return -1;
  size_t i = 0;
  if (canBeNegative && s[0] == '-') ++i;
  i = SkipDigits(s, i);
  if (i == 0 || i == s.size()) return -1;
  if (s[i] == '.') {
    size_t j = SkipDigits(s, i + 1);
    if (j == i + 1 || j == s.size()) return -1;
    i = j;
  }
  size_t unit = durationUnitLength(s.data() + i, s.data() + s.size());
  return unit == 0 ? -1 : static_cast<int64_t>(i + unit);
}

}  // namespace

int64_t scanDuration(std::string_view s) {
  int64_t n = scanSingleDuration(s, false);
  if (n <= 0) return -1;
  size_t i = static_cast<size_t>(n);
  while (i < s.size()) {
    int64_t k = scanSingleDuration(s.substr(i), true);
    // A part that does not scan ends the token after the last good one: "1h-" gives 2, and "1h-5m"
    // gives 5.
    if (k <= 0) break;
    i += static_cast<size_t>(k);
  }
  return static_cast<int64_t>(i);
}

}  // namespace promsplit
