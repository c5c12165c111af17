// String literals in double quotes, single quotes or backquotes: where a
// literal token ends, and the text value of one token.
#ifndef PROMSPLIT_QUERY_SCANNING_STRING_LITERAL_H_
#define PROMSPLIT_QUERY_SCANNING_STRING_LITERAL_H_

#include <cstddef>
#include <string_view>

#include "base/arena.h"
#include "base/byte_ranges.h"
#include "base/plain_text.h"
#include "base/status.h"

namespace promsplit {

constexpr bool isStringPrefix(std::string_view s) {
  return !s.empty() && (s[0] == '"' || s[0] == '\'' || s[0] == '`');
}

namespace internal {
// The bytes a literal's scan looks at: the three quotes, and every byte
// that is not plain text (the backslash among them). Every other byte
// stands for itself in the value of every kind of literal, and in its
// quoted form, and in JSON.
struct SpecialStringBytes {
  bool special[256] = {};
  constexpr SpecialStringBytes() {
    for (int c = 0; c < 256; ++c) special[c] = !isPlainTextByte(static_cast<unsigned char>(c));
    for (char c : {'"', '\'', '`'}) special[static_cast<unsigned char>(c)] = true;
  }
};
inline constexpr SpecialStringBytes kSpecialStringBytes;
}  // namespace internal

// The length of the literal at p (a quote byte, before end) when it is
// plain: no byte before its closing quote is special, so its value is the
// text between its quotes, and is written quoted as it stands. 0 for any
// other literal, which scanString reads.
inline size_t plainStringLength(const char* p, const char* end) {
  const char* q = p + 1;
#if defined(__SSE2__)
  // Sixteen bytes at a time where they are there: printable ASCII
  // (0x20..0x7e; a byte of 128 or more is negative here) but for the
  // quotes and the other bytes that plain text leaves out. The table test
  // checks it against kSpecialStringBytes for every byte value.
  while (end - q >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    // "&" and "'" are neighbours (0x26, 0x27).
    __m128i special =
        _mm_or_si128(_mm_or_si128(BytesEqual(v, '"'), BytesInRange(v, '&', '\'')),
                     _mm_or_si128(_mm_or_si128(BytesEqual(v, '<'), BytesEqual(v, '>')),
                                  _mm_or_si128(BytesEqual(v, '\\'), BytesEqual(v, '`'))));
    __m128i plain = _mm_andnot_si128(special, BytesInRange(v, 0x20, 0x7e));
    if (unsigned m = static_cast<unsigned>(_mm_movemask_epi8(plain)); m != 0xffff) {
      q += __builtin_ctz(~m);
      return *q == *p ? static_cast<size_t>(q + 1 - p) : 0;
    }
    q += 16;
  }
#endif
  auto special = [&q](int k) -> unsigned {
    return internal::kSpecialStringBytes.special[static_cast<unsigned char>(q[k])];
  };
  while (end - q >= 4 && !(special(0) | special(1) | special(2) | special(3))) q += 4;
  while (q < end && !special(0)) ++q;
  return q < end && *q == *p ? static_cast<size_t>(q + 1 - p) : 0;
}

// Length of the literal token at the start of s (the rest of the query),
// which begins with a quote byte. A quote preceded by an odd number of
// backslashes does not close the literal, in all three kinds. *plain (when
// given) tells whether the literal is plain (see plainStringLength).
Result<size_t> scanString(std::string_view s, Arena& arena, bool* plain = nullptr);

// The value of one literal token, built in the arena when it differs from
// the token's inner text.
Result<std::string_view> extractStringValue(std::string_view token, Arena& arena);

}  // namespace promsplit

#endif  // PROMSPLIT_QUERY_SCANNING_STRING_LITERAL_H_
