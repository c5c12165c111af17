// Where number and duration tokens end. Numbers become doubles later;
// durations are only checked and kept as written.
#ifndef PROMSPLIT_QUERY_SCANNING_NUMBER_SCAN_H_
#define PROMSPLIT_QUERY_SCANNING_NUMBER_SCAN_H_

#include <cstddef>
#include <string_view>

#include "base/arena.h"
#include "base/status.h"

namespace promsplit {

struct SpecialIntegerPrefix {
  size_t skipChars;  // 0 when there is no prefix
  bool isHex;
};

// "0x"/"0X" (hex), "0o"/"0O"/"0b"/"0B", or "0" before a digit (octal).
SpecialIntegerPrefix scanSpecialIntegerPrefix(std::string_view s);
inline bool isSpecialIntegerPrefix(std::string_view s) {
  return scanSpecialIntegerPrefix(s).skipChars > 0;
}

inline bool isPositiveNumberPrefix(std::string_view s) {
  if (s.empty()) return false;
  if (s[0] >= '0' && s[0] <= '9') return true;
  return s.size() >= 2 && s[0] == '.' && s[1] >= '0' && s[1] <= '9';
}

// Length of the number token at the start of s (the rest of the query),
// or an error that quotes s.
Result<size_t> scanPositiveNumber(std::string_view s, Arena& arena);

// The length of the unit of time at p (before end): 2 for "ms", 1 for one
// of "s", "m", "h", "d", "w", "y" and "i" (steps), 0 for anything else.
// Every reading of a duration part ends here.
inline size_t durationUnitLength(const char* p, const char* end) {
  switch (*p) {
    case 'm':
      return p + 1 < end && p[1] == 's' ? 2 : 1;
    case 's':
    case 'h':
    case 'd':
    case 'w':
    case 'y':
    case 'i':
      return 1;
    default:
      return 0;
  }
}

// Length of the duration token at the start of s ("1h30m", "1h-5m"), or -1.
int64_t scanDuration(std::string_view s);

inline bool isPositiveDuration(std::string_view s) {
  return !s.empty() && scanDuration(s) == static_cast<int64_t>(s.size());
}

}  // namespace promsplit

#endif  // PROMSPLIT_QUERY_SCANNING_NUMBER_SCAN_H_
