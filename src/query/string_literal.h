// String literals in double quotes, single quotes or backquotes: where a
// literal token ends, and the text value of one token.
#ifndef PROMSPLIT_QUERY_STRING_LITERAL_H_
#define PROMSPLIT_QUERY_STRING_LITERAL_H_

#include <cstddef>
#include <string_view>

#include "base/arena.h"
#include "base/status.h"

namespace promsplit {

constexpr bool isStringPrefix(std::string_view s) {
  return !s.empty() && (s[0] == '"' || s[0] == '\'' || s[0] == '`');
}

// Length of the literal token at the start of s (the rest of the query),
// which begins with a quote byte. A quote preceded by an odd number of
// backslashes does not close the literal, in all three kinds. *plain (when
// given) tells whether the value is the text between the quotes as it
// stands: no escape, no line break, no byte beyond ASCII, no other quote.
Result<size_t> scanString(std::string_view s, Arena& arena, bool* plain = nullptr);

// The value of one literal token, built in the arena when it differs from
// the token's inner text.
Result<std::string_view> extractStringValue(std::string_view token, Arena& arena);

}  // namespace promsplit

#endif  // PROMSPLIT_QUERY_STRING_LITERAL_H_
