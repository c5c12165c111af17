#include "base/json.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/hex.h"
#include "base/utf8.h"

namespace promsplit {
namespace {

// The escape of an ASCII byte, or nullptr when it stands as it is.
struct AsciiEscapes {
  char text[128][7] = {};
  constexpr AsciiEscapes() {
    for (int c = 0; c < 0x20; ++c) {
      char* t = text[c];
      t[0] = '\\';
      t[1] = 'u';
      t[2] = '0';
      t[3] = '0';
      t[4] = ToHex(static_cast<unsigned>(c) >> 4);
      t[5] = ToHex(static_cast<unsigned>(c) & 0xF);
    }
    Set('\n', "\\n");
    Set('\r', "\\r");
    Set('\t', "\\t");
    Set('"', "\\\"");
    Set('\\', "\\\\");
    Set('<', "\\u003c");
    Set('>', "\\u003e");
    Set('&', "\\u0026");
  }
  constexpr void Set(char c, const char* s) {
    char* t = text[static_cast<int>(c)];
    int i = 0;
    for (; s[i]; ++i) t[i] = s[i];
    for (; i < 7; ++i) t[i] = 0;
  }
  constexpr size_t Len(unsigned char c) const {
    size_t n = 0;
    while (n < 6 && text[c][n]) ++n;
    return n;
  }
};

constexpr AsciiEscapes kEscapes;

constexpr bool EscapesAsDeclared() {
  for (int c = 0; c < 0x80; ++c) {
    if ((kEscapes.text[c][0] == 0) != isJsonAsItStands(static_cast<unsigned char>(c))) return false;
  }
  return true;
}
static_assert(EscapesAsDeclared(), "the escapes are those isJsonAsItStands declares");

// Bytes that stand for themselves: most of every document, so one load each.
struct PlainBytes {
  bool plain[256] = {};
  constexpr PlainBytes() {
    for (int c = 0; c < 0x80; ++c) plain[c] = kEscapes.text[c][0] == 0;
  }
};
constexpr PlainBytes kPlain;

// The index of the first byte at or after i that does not stand for
// itself, or n. Documents are mostly plain text, so it looks at sixteen
// bytes at a time where it can.
size_t SkipPlain(const char* p, size_t i, size_t n) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
  const __m128i lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>'), amp = _mm_set1_epi8('&');
  const __m128i control = _mm_set1_epi8(0x1F);
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    __m128i special = _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash));
    special = _mm_or_si128(special, _mm_cmpeq_epi8(v, lt));
    special = _mm_or_si128(special, _mm_cmpeq_epi8(v, gt));
    special = _mm_or_si128(special, _mm_cmpeq_epi8(v, amp));
    // Unsigned v <= 0x1F exactly when max(v, 0x1F) == 0x1F.
    special = _mm_or_si128(special, _mm_cmpeq_epi8(_mm_max_epu8(v, control), control));
    // Bytes of 0x80 and above have their top bit set.
    int mask = _mm_movemask_epi8(special) | _mm_movemask_epi8(v);
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  while (i < n && kPlain.plain[static_cast<unsigned char>(p[i])]) ++i;
  return i;
}

}  // namespace

void AppendJsonEscaped(std::string& dst, std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    size_t j = SkipPlain(s.data(), i, s.size());
    dst.append(s.data() + i, j - i);
    if (j == s.size()) return;
    i = j;
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      dst.append(kEscapes.text[c], kEscapes.Len(c));
      ++i;
      continue;
    }
    DecodedRune d = DecodeRune(s.substr(i));
    if (d.rune == kRuneError && d.width == 1) {
      dst += "\\ufffd";
    } else if (d.rune == 0x2028 || d.rune == 0x2029) {
      dst += d.rune == 0x2028 ? "\\u2028" : "\\u2029";
    } else {
      dst.append(s.data() + i, d.width);
    }
    i += d.width;
  }
}

void AppendJsonString(std::string& dst, std::string_view s) {
  dst.push_back('"');
  AppendJsonEscaped(dst, s);
  dst.push_back('"');
}

namespace {

// How many bytes escaping adds to the code point starting at s[0], and the
// width of that code point.
struct JsonExtra {
  size_t extra;
  size_t width;
};

JsonExtra JsonEscapeExtra(std::string_view s) {
  unsigned char c = static_cast<unsigned char>(s[0]);
  if (c < 0x80) {
    size_t n = kEscapes.text[c][0] ? kEscapes.Len(c) : 1;
    return {n - 1, 1};
  }
  DecodedRune d = DecodeRune(s);
  if (d.rune == kRuneError && d.width == 1) return {5, 1};
  if (d.rune == 0x2028 || d.rune == 0x2029) return {3, 3};
  return {0, d.width};
}

}  // namespace

size_t JsonStringLength(std::string_view s) {
  size_t n = 2 + s.size();
  for (size_t i = 0; i < s.size();) {
    JsonExtra e = JsonEscapeExtra(s.substr(i));
    n += e.extra;
    i += e.width;
  }
  return n;
}

}  // namespace promsplit
