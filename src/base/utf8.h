// UTF-8 decoding with the usual replacement rule: a byte at which no valid
// sequence starts (stray continuation, truncated or overlong sequence,
// encoded surrogate, value above U+10FFFF) decodes as U+FFFD of width 1.
#ifndef PROMSPLIT_BASE_UTF8_H_
#define PROMSPLIT_BASE_UTF8_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace promsplit {

inline constexpr char32_t kRuneError = 0xFFFD;

struct DecodedRune {
  char32_t rune;
  size_t width;  // bytes consumed, at least 1
};

// Decodes the code point at the start of s, which must not be empty.
inline DecodedRune DecodeRune(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  size_t n = s.size();
  unsigned char c0 = p[0];
  if (c0 < 0x80) return {c0, 1};
  if (c0 < 0xC2 || c0 > 0xF4) return {kRuneError, 1};
  if (c0 < 0xE0) {
    if (n < 2 || (p[1] & 0xC0) != 0x80) return {kRuneError, 1};
    return {static_cast<char32_t>((c0 & 0x1F) << 6 | (p[1] & 0x3F)), 2};
  }
  if (c0 < 0xF0) {
    unsigned char lo = 0x80, hi = 0xBF;
    if (c0 == 0xE0) lo = 0xA0;  // overlong
    if (c0 == 0xED) hi = 0x9F;  // surrogates
    if (n < 3 || p[1] < lo || p[1] > hi || (p[2] & 0xC0) != 0x80) return {kRuneError, 1};
    return {static_cast<char32_t>((c0 & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F)), 3};
  }
  unsigned char lo = 0x80, hi = 0xBF;
  if (c0 == 0xF0) lo = 0x90;  // overlong
  if (c0 == 0xF4) hi = 0x8F;  // above U+10FFFF
  if (n < 4 || p[1] < lo || p[1] > hi || (p[2] & 0xC0) != 0x80 || (p[3] & 0xC0) != 0x80) {
    return {kRuneError, 1};
  }
  return {static_cast<char32_t>((c0 & 0x07) << 18 | (p[1] & 0x3F) << 12 | (p[2] & 0x3F) << 6 |
                                (p[3] & 0x3F)),
          4};
}

// Appends the UTF-8 encoding of r; surrogates and values above U+10FFFF are
// written as U+FFFD.
inline void AppendRune(std::string& dst, char32_t r) {
  if (r < 0x80) {
    dst.push_back(static_cast<char>(r));
    return;
  }
  if ((r >= 0xD800 && r <= 0xDFFF) || r > 0x10FFFF) r = kRuneError;
  char buf[4];
  size_t n;
  if (r < 0x800) {
    buf[0] = static_cast<char>(0xC0 | (r >> 6));
    buf[1] = static_cast<char>(0x80 | (r & 0x3F));
    n = 2;
  } else if (r < 0x10000) {
    buf[0] = static_cast<char>(0xE0 | (r >> 12));
    buf[1] = static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    buf[2] = static_cast<char>(0x80 | (r & 0x3F));
    n = 3;
  } else {
    buf[0] = static_cast<char>(0xF0 | (r >> 18));
    buf[1] = static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    buf[2] = static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    buf[3] = static_cast<char>(0x80 | (r & 0x3F));
    n = 4;
  }
  dst.append(buf, n);
}

// True when every byte of s belongs to a valid UTF-8 sequence.
inline bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    DecodedRune d = DecodeRune(s.substr(i));
    if (d.rune == kRuneError && d.width == 1) return false;
    i += d.width;
  }
  return true;
}

}  // namespace promsplit

#endif  // PROMSPLIT_BASE_UTF8_H_
