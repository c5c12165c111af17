/*
 * Copies text into a diagnostic, passing printable ASCII and most UTF-8 through unchanged and
 * escaping each control character or invalid byte so it shows as text.
 */
#include "visible.h"

#include <cstdio>

#include "base/utf8.h"

namespace promsplit::cli {

void AppendVisible(std::string& out, std::string_view s) {
  char buf[8];
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // Bytes below 0x80 that reach here are C0 controls or DEL, taken as one-byte runes without
    // decoding.
    DecodedRune d = c < 0x80 ? DecodedRune{c, 1} : DecodeRune(s.substr(i));
    // Only an error rune of width one counts as an invalid byte.
    bool invalid = d.rune == kRuneError && d.width == 1;
    if (c < 0x80 || invalid) {
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else if ((d.rune >= 0x80 && d.rune < 0xA0) || d.rune == 0x2028 || d.rune == 0x2029) {
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(d.rune));
      out += buf;
    } else {
      out.append(s.substr(i, d.width));
    }
    // Stepping by the decoded width keeps a sequence whole.
    i += d.width;
  }
}

}  // namespace promsplit::cli
