#include "promql/json.h"

#include "query/hex.h"
#include "query/utf8.h"

namespace promsplit::promql {
namespace {

// The escape of an ASCII byte, or nullptr when it stands as it is.
struct AsciiEscapes {
  // Each entry holds up to six characters plus a NUL, and an all-zero entry means the byte needs
  // no escape.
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
    // Zero padding lets Len stop at the end of a shorter text that overwrote a longer one.
    for (; i < 7; ++i) t[i] = 0;
  }
  constexpr size_t Len(unsigned char c) const {
    size_t n = 0;
    while (n < 6 && text[c][n]) ++n;
    return n;
  }
};

constexpr AsciiEscapes kEscapes;

// Bytes that stand for themselves: most of every document, so one load each.
struct PlainBytes {
  bool plain[256] = {};
  constexpr PlainBytes() {
    // Entries from 0x80 up stay false, so NeedsEscape sends those bytes to the UTF-8 decode.
    for (int c = 0; c < 0x80; ++c) plain[c] = kEscapes.text[c][0] == 0;
  }
};
constexpr PlainBytes kPlain;

bool NeedsEscape(unsigned char c) {
  return !kPlain.plain[c];
}

}  // namespace

void AppendJsonEscaped(std::string& dst, std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    size_t j = i;
    while (j < s.size() && !NeedsEscape(static_cast<unsigned char>(s[j]))) ++j;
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
    // Only a width-1 decode error is replaced, because that is a single byte that is not valid
    // UTF-8.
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

JsonExtra JsonEscapeExtra(std::string_view s) {
  // s must not be empty, since s[0] is read at once.
  unsigned char c = static_cast<unsigned char>(s[0]);
  if (c < 0x80) {
    // For '"' the text is \" with n=2, so extra=1; a plain byte has n=1, so extra=0.
    size_t n = kEscapes.text[c][0] ? kEscapes.Len(c) : 1;
    return {n - 1, 1};
  }
  DecodedRune d = DecodeRune(s);
  if (d.rune == kRuneError && d.width == 1) return {5, 1};
  // Three UTF-8 bytes become six escaped characters.
  if (d.rune == 0x2028 || d.rune == 0x2029) return {3, 3};
  return {0, d.width};
}

size_t JsonStringLength(std::string_view s) {
  // The 2 counts the surrounding quotes.
  size_t n = 2 + s.size();
  for (size_t i = 0; i < s.size();) {
    JsonExtra e = JsonEscapeExtra(s.substr(i));
    n += e.extra;
    i += e.width;
  }
  return n;
}

}  // namespace promsplit::promql
