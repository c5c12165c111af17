// Character classes and identifiers: where an identifier token ends, how it
// becomes a name (unescapeIdent), and how a name is written back as an
// identifier token (appendEscapedIdent). The two are exact inverses.
#ifndef PROMSPLIT_QUERY_SCANNING_IDENT_H_
#define PROMSPLIT_QUERY_SCANNING_IDENT_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "base/arena.h"
#include "base/byte_ranges.h"

namespace promsplit {

// The classes work on bytes; none accepts a byte of 128 or more. They are
// asked for every byte of every query, so they are one table lookup each.
namespace charclass {
enum : unsigned char { kSpace = 1, kDecimal = 2, kHex = 4, kFirstIdent = 8, kIdent = 16 };

struct Table {
  unsigned char bits[256] = {};
  constexpr Table() {
    for (int c : {' ', '\t', '\n', '\v', '\f', '\r'}) bits[c] |= kSpace;
    for (int c = '0'; c <= '9'; ++c) bits[c] |= kDecimal | kHex | kIdent;
    for (int c = 'a'; c <= 'f'; ++c) bits[c] |= kHex;
    for (int c = 'A'; c <= 'F'; ++c) bits[c] |= kHex;
    for (int c = 'a'; c <= 'z'; ++c) bits[c] |= kFirstIdent | kIdent;
    for (int c = 'A'; c <= 'Z'; ++c) bits[c] |= kFirstIdent | kIdent;
    for (int c : {'_', ':'}) bits[c] |= kFirstIdent | kIdent;
    bits[static_cast<int>('.')] |= kIdent;
  }
};
inline constexpr Table kTable;

constexpr bool Is(char c, unsigned char cls) {
  return (kTable.bits[static_cast<unsigned char>(c)] & cls) != 0;
}
}  // namespace charclass

constexpr bool isSpaceChar(char c) {
  return charclass::Is(c, charclass::kSpace);
}
constexpr bool isDecimalChar(char c) {
  return charclass::Is(c, charclass::kDecimal);
}
constexpr bool isHexChar(char c) {
  return charclass::Is(c, charclass::kHex);
}
constexpr bool isFirstIdentChar(char c) {
  return charclass::Is(c, charclass::kFirstIdent);
}
constexpr bool isIdentChar(char c) {
  return charclass::Is(c, charclass::kIdent);
}

// The first byte at or after p (before end) that is not an identifier
// character, or end. Names are often long (metric names of thirty bytes),
// so it looks at sixteen bytes at a time where it can; it reads nothing at
// or past end.
inline const char* SkipIdentChars(const char* p, const char* end) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // A digit or ":" (0x30..0x3a), a letter in either case lower-cased,
    // "_" or ".".
    __m128i ok = _mm_or_si128(BytesInRange(v, '0', ':'),
                              BytesInRange(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 'z'));
    ok = _mm_or_si128(ok, _mm_or_si128(BytesEqual(v, '_'), BytesEqual(v, '.')));
    unsigned ident = static_cast<unsigned>(_mm_movemask_epi8(ok));
    if (ident != 0xFFFF) return p + __builtin_ctz(~ident);
    p += 16;
  }
#endif
  auto at = [&p](int k) { return charclass::kTable.bits[static_cast<unsigned char>(p[k])]; };
  while (end - p >= 4 && (at(0) & at(1) & at(2) & at(3) & charclass::kIdent) != 0) p += 4;
  while (p < end && isIdentChar(*p)) ++p;
  return p;
}

constexpr bool isIdentPrefix(std::string_view s) {
  return !s.empty() && (s[0] == '\\' || isFirstIdentChar(s[0]));
}

// Length of the identifier token at the start of s, for which isIdentPrefix
// holds. A backslash takes the code point after it along, whatever it is.
size_t scanIdent(std::string_view s);

// The name of an identifier token. Without a backslash the name is the
// token itself; otherwise it is built in the arena.
std::string_view unescapeIdent(std::string_view s, Arena& arena);
std::string unescapeIdent(std::string_view s);

// Appends name s written as an identifier token.
void appendEscapedIdent(std::string& dst, std::string_view s);

}  // namespace promsplit

#endif  // PROMSPLIT_QUERY_SCANNING_IDENT_H_
