// The parser's single entry: query text in, final syntax tree out.
#ifndef PROMSPLIT_QUERY_PARSE_H_
#define PROMSPLIT_QUERY_PARSE_H_

#include <string_view>

#include "query/arena.h"
#include "query/ast.h"
#include "query/status.h"

namespace promsplit {

// Parses s, expands WITH templates (the built-in ones included), removes
// parenthesis nodes and folds constants. s and arena must outlive the tree.
Result<Expr*> Parse(std::string_view s, Arena& arena);

}  // namespace promsplit

#endif  // PROMSPLIT_QUERY_PARSE_H_
