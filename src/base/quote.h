// The quoting rule: how every string value and every %q placeholder is
// written. Double quotes around the text; invalid UTF-8 bytes as \xNN;
// non-printable code points as \a \b \f \n \r \t \v, \xNN, \uNNNN or
// \UNNNNNNNN; quote and backslash escaped; everything else as it stands.
#ifndef PROMSPLIT_BASE_QUOTE_H_
#define PROMSPLIT_BASE_QUOTE_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace promsplit {

void AppendQuoted(std::string& dst, std::string_view s);

// The ASCII bytes that quoting leaves as they stand: the printable ones
// but for the quote and the backslash.
constexpr bool isQuotedAsItStands(unsigned char c) {
  return c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
}

}  // namespace promsplit

#endif  // PROMSPLIT_BASE_QUOTE_H_
