// Character classes and identifiers: where an identifier token ends, how it
// becomes a name (unescapeIdent), and how a name is written back as an
// identifier token (appendEscapedIdent). The two are exact inverses.
#ifndef PROMSPLIT_QUERY_IDENT_H_
#define PROMSPLIT_QUERY_IDENT_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "query/arena.h"

namespace promsplit {

// The classes work on bytes; none accepts a byte of 128 or more.
constexpr bool isSpaceChar(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
constexpr bool isDecimalChar(char c) {
  return c >= '0' && c <= '9';
}
constexpr bool isHexChar(char c) {
  return isDecimalChar(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
constexpr bool isFirstIdentChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}
constexpr bool isIdentChar(char c) {
  return isFirstIdentChar(c) || isDecimalChar(c) || c == '.';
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

// The number of bytes appendEscapedIdent would append.
size_t escapedIdentLength(std::string_view s);

}  // namespace promsplit

#endif  // PROMSPLIT_QUERY_IDENT_H_
