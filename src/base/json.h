// JSON strings as the document writes them: <, > and & as \u003c, \u003e,
// \u0026; control characters escaped; U+2028 and U+2029 escaped; a byte
// that starts no valid UTF-8 sequence replaced by \ufffd.
#ifndef PROMSPLIT_BASE_JSON_H_
#define PROMSPLIT_BASE_JSON_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace promsplit {

// Appends s as a JSON string, quotes included.
void AppendJsonString(std::string& dst, std::string_view s);

// Appends the escaped bytes of s without quotes.
void AppendJsonEscaped(std::string& dst, std::string_view s);

// The length of AppendJsonString(s).
size_t JsonStringLength(std::string_view s);

// The ASCII bytes that JSON escaping leaves as they stand: all but the
// control characters, the quote, the backslash, "<", ">" and "&".
constexpr bool isJsonAsItStands(unsigned char c) {
  return c >= 0x20 && c < 0x80 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
}

}  // namespace promsplit

#endif  // PROMSPLIT_BASE_JSON_H_
