// Literal regexps: the patterns made of plain ASCII characters, "|", ".*"
// and ".+" alone, which are nine in ten of the regexps written in rules
// (`a|b`, `prod-.*`, `.+`). Every such pattern compiles, so its filter is
// checked without the engine and without the cache; only its compile work
// is still owed to the query's budget, and that is bounded from its length
// (see RegexpChecker, which settles the exact figure when the bound alone
// would not pass).
#ifndef PROMSPLIT_QUERY_REGEXPS_REGEXP_LITERAL_H_
#define PROMSPLIT_QUERY_REGEXPS_REGEXP_LITERAL_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace promsplit {

// Longer patterns take the engine's road: a literal of some hundred
// thousand bytes outgrows the engine's memory bound and fails to compile.
inline constexpr size_t kMaxLiteralRegexp = 1024;

// The compile work of a literal regexp of n bytes, in the unit of
// regexp_cost.h, is at most this: the engine's program takes under eight
// instructions a byte (".+|" repeated, its worst) and some thirty for the
// anchors; the parse four a byte of the anchored pattern.
constexpr size_t literalRegexpCostBound(size_t n) {
  return 16 * n + 64;
}

namespace internal {
// The bytes that stand for themselves in a pattern: printable ASCII but
// the engine's metacharacters. "|" is allowed on its own, "." only before
// "*" or "+".
struct LiteralRegexpBytes {
  std::array<bool, 256> plain{};
  constexpr LiteralRegexpBytes() {
    for (int c = 0x20; c < 0x7f; ++c) plain[static_cast<size_t>(c)] = true;
    for (char c : std::string_view("\\.+*?()[]{}^$")) plain[static_cast<unsigned char>(c)] = false;
  }
};
inline constexpr LiteralRegexpBytes kLiteralRegexpBytes;
static_assert(kLiteralRegexpBytes.plain['|'] && kLiteralRegexpBytes.plain['a'] &&
              !kLiteralRegexpBytes.plain['.'] && !kLiteralRegexpBytes.plain['\\'] &&
              !kLiteralRegexpBytes.plain[0x80] && !kLiteralRegexpBytes.plain['\n']);
}  // namespace internal

// Whether value, as the pattern of a regexp filter, is a literal regexp
// (and so compiles).
inline bool isLiteralRegexp(std::string_view value) {
  if (value.size() > kMaxLiteralRegexp) return false;
  const char* p = value.data();
  const char* end = p + value.size();
  auto at = [&p](int k) -> unsigned {
    return internal::kLiteralRegexpBytes.plain[static_cast<unsigned char>(p[k])];
  };
  while (true) {
    // Runs of plain bytes four at a time, then one.
    while (end - p >= 4 && (at(0) & at(1) & at(2) & at(3))) p += 4;
    while (p < end && at(0)) ++p;
    if (p == end) return true;
    if (*p != '.' || p + 1 == end || (p[1] != '*' && p[1] != '+')) return false;
    p += 2;
  }
}

}  // namespace promsplit

#endif  // PROMSPLIT_QUERY_REGEXPS_REGEXP_LITERAL_H_
