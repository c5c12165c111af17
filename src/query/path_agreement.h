// Two roads through the front end that must give the same result. Each
// exists for speed, beside a general one, and each can be taken on its own
// by a check:
//
// 1. The direct parse and the parse for expansion. Parse takes a query that
//    has no WITH block and names no template straight to its final tree,
//    and parses every other query for WITH expansion. ParseEnv's
//    forceExpansion sends any query down the second road: both give the
//    same document, or the same message.
// 2. The lexer's batch loop and single-token scanning. The lexer reads the
//    common tokens (single bytes, plain identifiers and literals, symbols,
//    short numbers and durations) in one tight loop and leaves the others
//    to scanOneToken;
//    TokensOneByOne reads every token with scanOneToken. Both give the same
//    tokens, and the same error at the same place.
// 3. Literal regexps and the engine. A regexp filter whose pattern is
//    made of plain ASCII, "|", ".*" and ".+" (query/regexps/regexp_literal.h) is
//    known to compile and is charged a bound of its compile work, settled
//    against the engine's exact figure only when the bound alone would
//    refuse the query. ParseEnv's engineRegexps sends every pattern to the
//    engine: both give the same document, or the same message.
//
// The fuzzer checks all three on every input, and path_agreement_test on
// tables and the real corpus. A rewrite of the lexer or the grammar keeps the two
// roads apart in the same way, so that these checks keep telling them.
#ifndef PROMSPLIT_QUERY_PATH_AGREEMENT_H_
#define PROMSPLIT_QUERY_PATH_AGREEMENT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/arena.h"
#include "query/scanning/lexer.h"

namespace promsplit {

// The tokens of a text up to its end (a kEnd token) or its first scanning
// error: the message, and its byte offset into the text.
struct TokenStream {
  std::vector<Token> tokens;
  std::string error;
  size_t errorOffset = 0;
};

// The tokens as the lexer gives the parser them, one Next at a time.
TokenStream TokensFromLexer(std::string_view s, Arena& arena);

// The tokens as scanOneToken reads them, one after another.
TokenStream TokensOneByOne(std::string_view s, Arena& arena);

// Empty when a and b, read from s, are the same tokens (place, extent,
// kind, keyword, operator, plainness) and end the same way; otherwise where
// they first differ.
std::string DifferenceOfTokenStreams(std::string_view s, const TokenStream& a,
                                     const TokenStream& b);

}  // namespace promsplit

#endif  // PROMSPLIT_QUERY_PATH_AGREEMENT_H_
