/*
 * Writes s in double quotes: runs of printable ASCII are copied whole, the quote and backslash get
 * a backslash, and other ASCII control bytes go through AppendEscape. Bytes from 0x80 up are
 * decoded as UTF-8: an invalid byte becomes \xNN, a printable code point is copied as its bytes,
 * and any other code point is escaped.
 */
#include "base/quote.h"

#include "base/hex.h"
#include "base/unicode.h"
#include "base/utf8.h"

namespace promsplit {
namespace {

// The escape letter of a control character that has a short form, or 0.
char ShortEscape(char32_t r) {
  switch (r) {
    case '\a':
      return 'a';
    case '\b':
      return 'b';
    case '\f':
      return 'f';
    case '\n':
      return 'n';
    case '\r':
      return 'r';
    case '\t':
      return 't';
    case '\v':
      return 'v';
    default:
      return 0;
  }
}

void AppendEscape(std::string& dst, char32_t r) {
  if (char c = ShortEscape(r)) {
    dst.push_back('\\');
    dst.push_back(c);
    return;
  }
  int digits;
  if (r < 0x20) {
    dst += "\\x";
    digits = 2;
  } else if (r <= 0xFFFF) {
    dst += "\\u";
    digits = 4;
  } else {
    dst += "\\U";
    digits = 8;
  }
  // Emits nibbles from the highest down; four digits use shifts 12, 8, 4 and 0.
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    dst.push_back(ToHex((r >> shift) & 0xF));
}

}  // namespace

void AppendQuoted(std::string& dst, std::string_view s) {
  dst.push_back('"');
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      // The common case: printable ASCII runs are copied as they stand.
      size_t j = i;
      while (j < s.size()) {
        unsigned char d = static_cast<unsigned char>(s[j]);
        if (!isQuotedAsItStands(d)) break;
        ++j;
      }
      // When j equals i, the byte at i itself needs escaping.
      if (j > i) {
        dst.append(s.data() + i, j - i);
        i = j;
        continue;
      }
      if (c == '"' || c == '\\') {
        dst.push_back('\\');
        dst.push_back(static_cast<char>(c));
      } else {
        AppendEscape(dst, c);
      }
      ++i;
      continue;
    }
    DecodedRune d = DecodeRune(s.substr(i));
    // An encoded U+FFFD in the input has width 3, so only an invalid byte takes this branch.
    if (d.rune == kRuneError && d.width == 1) {
      dst += "\\x";
      dst.push_back(ToHex(c >> 4));
      dst.push_back(ToHex(c & 0xF));
    } else if (IsPrint(d.rune)) {
      dst.append(s.data() + i, d.width);
    } else {
      AppendEscape(dst, d.rune);
    }
    i += d.width;
  }
  dst.push_back('"');
}

}  // namespace promsplit
