// The parser's single entry: query text in, final syntax tree out.
#ifndef PROMSPLIT_QUERY_PARSE_H_
#define PROMSPLIT_QUERY_PARSE_H_

#include <cstddef>
#include <string_view>

#include "base/arena.h"
#include "base/stack_guard.h"
#include "base/status.h"
#include "query/regexps/regexp_cache.h"
#include "query/tree/ast.h"
#include "query/tree/origins.h"

namespace promsplit {

// What a parse takes from its caller besides the text and the arena.
struct ParseEnv {
  // The guard of the calling thread's stack; the default never trips.
  StackGuard stack;
  // The process-wide state that calls share: the cache of regexp compile
  // outcomes and the built-in templates parsed once. Without it (after the
  // library's unload freed it) patterns are compiled anew and the
  // templates parsed into the call's arena: slower, the same results.
  regexpCache* regexps = nullptr;
  bool sharedBuiltins = false;
  // The calling thread's way into regexps, when it keeps one.
  regexpFrontCache* front = nullptr;
  // Parse for expansion whatever the query, as a query with templates is
  // parsed: the direct parse, which the others take, must give the same
  // (see query/path_agreement.h).
  bool forceExpansion = false;
  // Check every regexp filter with the engine, literal regexps too, which
  // are otherwise known to compile and charged a bound of their work: both
  // give the same verdicts (see query/path_agreement.h).
  bool engineRegexps = false;
};

// The environment that uses the process-wide state.
ParseEnv SharedParseEnv(StackGuard stack = StackGuard());

// The place of an error that has none: expansion works on the tree, where
// the text of a template may stand for many places of the query.
inline constexpr size_t kNoPosition = static_cast<size_t>(-1);

// Parses s, expands WITH templates (the built-in ones included), removes
// parenthesis nodes and folds constants. s and arena must outlive the tree.
// On failure *stopOffset (when given) is the byte offset into s where the
// parse stopped, or kNoPosition for an error of expansion.
Result<Expr*> Parse(std::string_view s, Arena& arena, const ParseEnv& env,
                    size_t* stopOffset = nullptr);

// Parse, telling origins (Reset for s) where the final tree's nodes come
// from, and on a failure of expansion the place of its construct.
Result<Expr*> ParseWithOrigins(std::string_view s, Arena& arena, const ParseEnv& env,
                               size_t* stopOffset, Origins* origins);

// Parse with SharedParseEnv().
inline Result<Expr*> Parse(std::string_view s, Arena& arena) {
  return Parse(s, arena, SharedParseEnv());
}

}  // namespace promsplit

#endif  // PROMSPLIT_QUERY_PARSE_H_
