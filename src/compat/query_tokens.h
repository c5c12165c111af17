// The tokens of a query that has parsed, for the checks that look at how
// a construct was written rather than at what it means: a WITH block, an
// escaped identifier, a number's prefix, the operator between two
// operands. The parse has accepted the text, so this scan only needs to
// find where tokens start and end: strings (in any of their three quotes)
// and comments are passed over whole, and nothing is decoded.
#ifndef PROMSPLIT_COMPAT_QUERY_TOKENS_H_
#define PROMSPLIT_COMPAT_QUERY_TOKENS_H_

#include <cstddef>
#include <string_view>

namespace promsplit::compat {

enum class TokenKind { kEnd, kIdent, kNumber, kString, kPunct };

struct QueryToken {
  TokenKind kind = TokenKind::kEnd;
  size_t begin = 0, end = 0;  // bytes of the query
  bool escaped = false;       // an identifier holding a backslash escape

  std::string_view text(std::string_view query) const { return query.substr(begin, end - begin); }
};

// The token that starts at or after byte at of query (spaces and comments
// skipped), or a kEnd token at the end of the text.
QueryToken NextToken(std::string_view query, size_t at);

// Whether a and b are the same word in any letter case.
bool SameWord(std::string_view a, std::string_view b);

}  // namespace promsplit::compat

#endif  // PROMSPLIT_COMPAT_QUERY_TOKENS_H_
