/*
 * Checks Prometheus metric and label names and parses Prometheus durations into milliseconds. A
 * name is ASCII letters and underscores, with digits allowed after the first byte, and colons
 * allowed only in metric names. A duration is whole numbers, each with a unit, taken in the
 * largest-first order of kUnits.
 */
#include "compat/prometheus_names.h"

#include <cstddef>

namespace promsplit::compat {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Digits are refused only in the first position, so `a1` passes and `1a` does not. The empty
// string fails.
bool IsName(std::string_view s, bool colons) {
  if (s.empty()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    bool ok = IsLetter(c) || c == '_' || (colons && c == ':') || (i > 0 && IsDigit(c));
    if (!ok) return false;
  }
  return true;
}

// The units, largest first, and their length in milliseconds.
constexpr struct {
  // A year is 365 days, with no leap day.
  std::string_view name;
  uint64_t millis;
} kUnits[] = {
    {"y", 365ull * 24 * 3600 * 1000},
    {"w", 7ull * 24 * 3600 * 1000},
    {"d", 24ull * 3600 * 1000},
    {"h", 3600ull * 1000},
    {"m", 60ull * 1000},
    {"s", 1000},
    {"ms", 1},
};

}  // namespace

bool IsPrometheusMetricName(std::string_view s) {
  return IsName(s, true);
}
bool IsPrometheusLabelName(std::string_view s) {
  return IsName(s, false);
}

bool ParsePrometheusDuration(std::string_view s, uint64_t* millis) {
  uint64_t total = 0;
  // A bare 0 is the only number allowed without a unit.
  if (s == "0") {
    if (millis != nullptr) *millis = 0;
    return true;
  }
  if (s.empty()) return false;
  size_t next = 0;  // the first unit still allowed
  size_t i = 0;
  while (i < s.size()) {
    size_t start = i;
    uint64_t n = 0;
    while (i < s.size() && IsDigit(s[i])) {
      if (n > UINT64_MAX / 10) return false;
      n = n * 10 + static_cast<uint64_t>(s[i] - '0');
      ++i;
    }
    if (i == start) return false;
    size_t u = next;
    // "m" is a unit and the start of "ms": the longer one first.
    while (u < std::size(kUnits)) {
      std::string_view name = kUnits[u].name;
      // Example: in `1m30s` the m after 1 is taken; in `5ms` the m is passed over, since ms
      // follows, and ms is taken.
      bool longer = name == "m" && s.substr(i, 2) == "ms";
      if (!longer && s.substr(i, name.size()) == name) break;
      ++u;
    }
    // Fails on a unit not found from next onward, whether unknown, repeated or out of order, e.g.
    // `30s1m`.
    if (u == std::size(kUnits)) return false;
    i += kUnits[u].name.size();
    total += n * kUnits[u].millis;
    // Example: for `1h30m`, h adds 3,600,000 and moves next past h, then 30m adds 1,800,000, for
    // 5,400,000.
    next = u + 1;
  }
  if (millis != nullptr) *millis = total;
  return true;
}

}  // namespace promsplit::compat
