/*
 * Parses and formats the times and durations of the command line, in milliseconds. ParseTime first
 * tries decimal Unix seconds, then a fixed RFC 3339 layout converted with timegm less the zone
 * offset. ParseDuration takes plain seconds, or numbers each with a unit, in strictly falling
 * units, capped at a thousand years. SecondsText, Rfc3339Text and DurationText format milliseconds
 * back. DurationText writes its units largest first, each once, which is the order ParseDuration
 * demands.
 */
#include "time_text.h"

#include <cstdio>
#include <ctime>
#include <iterator>

namespace promsplit::cli {
namespace {

// A thousand years: far beyond any retention, and far below where
// milliseconds overflow.
constexpr int64_t kLongest = int64_t{1000} * 365 * 24 * 3600 * 1000;

// Unit lookup scans this table in order, and ParseDuration and DurationText index it by position,
// so the order matters.
struct Unit {
  std::string_view name;
  int64_t ms;
};
// Longest names first, so that "ms" is not read as "m".
constexpr Unit kUnits[] = {{"ms", 1},
                           {"s", 1000},
                           {"m", 60 * 1000},
                           {"h", 3600 * 1000},
                           {"d", 86400 * 1000},
                           {"w", 7 * 86400 * 1000},
                           {"y", int64_t{365} * 86400 * 1000}};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Reads digits at s[*i] into *n; false when there are none or too many.
bool Digits(std::string_view s, size_t* i, int64_t* n, size_t maxDigits = 15) {
  // With at most 15 digits, n stays below 10^15, far inside int64_t.
  size_t from = *i;
  *n = 0;
  while (*i < s.size() && IsDigit(s[*i])) {
    // The check comes before a digit is taken, so a digit beyond maxDigits fails rather than being
    // ignored.
    if (*i - from == maxDigits) return false;
    *n = *n * 10 + (s[(*i)++] - '0');
  }
  return *i > from;
}

// Exactly count digits at s[*i].
bool FixedDigits(std::string_view s, size_t* i, size_t count, int* n) {
  if (s.size() - *i < count) return false;
  *n = 0;
  for (size_t k = 0; k < count; ++k, ++*i) {
    if (!IsDigit(s[*i])) return false;
    *n = *n * 10 + (s[*i] - '0');
  }
  return true;
}

// Seconds with an optional fraction ("12", "0.5"), into milliseconds; the
// fraction's digits past the third are dropped.
bool DecimalSeconds(std::string_view s, int64_t* ms) {
  size_t i = 0;
  int64_t whole;
  // Twelve digits of whole seconds keep whole * 1000 below 10^15.
  if (!Digits(s, &i, &whole, 12)) return false;
  int64_t frac = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    size_t from = i;
    // The scale goes 100, 10, 1, then 0, so digits past the third add nothing. For example,
    // "0.125" gives 125 ms and "0.5" gives 500 ms.
    for (int scale = 100; i < s.size() && IsDigit(s[i]); ++i, scale /= 10)
      frac += (s[i] - '0') * scale;
    if (i == from) return false;
  }
  *ms = whole * 1000 + frac;
  // Trailing text fails the parse, though *ms has already been written.
  return i == s.size();
}

}  // namespace

bool ParseTime(std::string_view s, int64_t* ms) {
  if (DecimalSeconds(s, ms)) return true;
  // YYYY-MM-DDTHH:MM:SS[.fff...](Z|+hh:mm|-hh:mm)
  size_t i = 0;
  int year, month, day, hour, minute, second;
  auto sep = [&](char c) {
    // Advances past c and yields true only when c is next; 'T' also accepts 't'.
    return i < s.size() && (s[i] == c || (c == 'T' && s[i] == 't')) && ++i;
  };
  if (!FixedDigits(s, &i, 4, &year) || !sep('-') || !FixedDigits(s, &i, 2, &month) || !sep('-') ||
      !FixedDigits(s, &i, 2, &day) || !sep('T') || !FixedDigits(s, &i, 2, &hour) || !sep(':') ||
      !FixedDigits(s, &i, 2, &minute) || !sep(':') || !FixedDigits(s, &i, 2, &second)) {
    return false;
  }
  // A second of 60 is let through for leap seconds; timegm carries it into the next minute.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
    return false;
  }
  int64_t frac = 0;
  if (i < s.size() && s[i] == '.') {
    size_t from = ++i;
    for (int scale = 100; i < s.size() && IsDigit(s[i]); ++i, scale /= 10)
      frac += (s[i] - '0') * scale;
    if (i == from) return false;
  }
  int64_t offset = 0;
  if (i < s.size() && (s[i] == 'Z' || s[i] == 'z')) {
    ++i;
  } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    int sign = s[i++] == '-' ? -1 : 1, oh, om;
    if (!FixedDigits(s, &i, 2, &oh) || !sep(':') || !FixedDigits(s, &i, 2, &om) || oh > 23 ||
        om > 59) {
      return false;
    }
    // "+01:00" gives 3600, which is subtracted from the wall-clock time, so 01:00:00+01:00 is
    // 00:00:00Z.
    offset = sign * (oh * 3600 + om * 60);
  } else {
    return false;
  }
  if (i != s.size()) return false;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  int64_t seconds = static_cast<int64_t>(timegm(&tm)) - offset;
  // Moments before 1970 are refused.
  if (seconds < 0) return false;
  *ms = seconds * 1000 + frac;
  return true;
}

bool ParseDuration(std::string_view s, int64_t* ms) {
  // Plain seconds are capped by the same bound as unit durations.
  if (DecimalSeconds(s, ms)) return *ms <= kLongest;
  size_t i = 0;
  int64_t total = 0;
  // lastUnit is 0 before the first unit and the table index + 1 after it.
  size_t lastUnit = 0;  // units go from the largest down, each once
  while (i < s.size()) {
    int64_t n;
    if (!Digits(s, &i, &n)) return false;
    size_t u = 0;
    while (u < std::size(kUnits) && s.substr(i, kUnits[u].name.size()) != kUnits[u].name) ++u;
    if (u == std::size(kUnits)) return false;
    // "1h30m" passes because m is smaller than h; "30m1h" and "1m1m" fail.
    if (lastUnit != 0 && kUnits[u].ms >= kUnits[lastUnit - 1].ms) return false;
    lastUnit = u + 1;
    i += kUnits[u].name.size();
    // Checked before the multiplication, so n * ms cannot overflow.
    if (n > kLongest / kUnits[u].ms) return false;
    total += n * kUnits[u].ms;
    if (total > kLongest) return false;
  }
  *ms = total;
  // Only an empty s reaches here with i still 0.
  return i > 0;
}

std::string SecondsText(int64_t ms) {
  std::string out = std::to_string(ms / 1000);
  int64_t frac = ms % 1000;
  if (frac != 0) {
    // Three digits, then trailing zeros trimmed: 500 becomes "5", 120 becomes "12" and 7 stays
    // "007". find_last_not_of cannot miss, since frac is not zero.
    char digits[4] = {static_cast<char>('0' + frac / 100), static_cast<char>('0' + frac / 10 % 10),
                      static_cast<char>('0' + frac % 10), 0};
    std::string_view d(digits);
    out += '.';
    out += d.substr(0, d.find_last_not_of('0') + 1);
  }
  return out;
}

std::string Rfc3339Text(int64_t ms) {
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char text[40];
  size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
  std::string out(text, n);
  if (ms % 1000 != 0) {
    // Always three digits here: 500 ms gives ".500".
    std::snprintf(text, sizeof text, ".%03d", static_cast<int>(ms % 1000));
    out += text;
  }
  return out + 'Z';
}

std::string DurationText(int64_t ms) {
  // The loop below would write nothing for zero.
  if (ms == 0) return "0s";
  std::string out;
  // y, w, d, h, m, s, ms: each unit once, the largest first.
  for (size_t u = std::size(kUnits); u-- > 0;) {
    // For 5400000: h gives 1, leaving 1800000; m gives 30, so the text is "1h30m".
    int64_t n = ms / kUnits[u].ms;
    if (n == 0) continue;
    out += std::to_string(n);
    out += kUnits[u].name;
    ms -= n * kUnits[u].ms;
  }
  return out;
}

}  // namespace promsplit::cli
