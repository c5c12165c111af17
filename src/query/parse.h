// The parser's single entry: query text in, final syntax tree out.
#ifndef PROMSPLIT_QUERY_PARSE_H_
#define PROMSPLIT_QUERY_PARSE_H_

#include <cstddef>
#include <string_view>

#include "query/arena.h"
#include "query/ast.h"
#include "query/status.h"

namespace promsplit {

// The place of an error that has none: expansion works on the tree, where
// the text of a template may stand for many places of the query.
inline constexpr size_t kNoPosition = static_cast<size_t>(-1);

// Parses s, expands WITH templates (the built-in ones included), removes
// parenthesis nodes and folds constants. s and arena must outlive the tree.
// On failure *stopOffset (when given) is the byte offset into s where the
// parse stopped, or kNoPosition for an error of expansion.
Result<Expr*> Parse(std::string_view s, Arena& arena, size_t* stopOffset = nullptr);

}  // namespace promsplit

#endif  // PROMSPLIT_QUERY_PARSE_H_
