// The splitter: parses a query, cuts its tree at the logical operators
// (recursively) and at the comparison operators (one level), and writes the
// split tree as one JSON document.
#ifndef PROMSPLIT_PROMQL_PROMQL_H_
#define PROMSPLIT_PROMQL_PROMQL_H_

#include <string>
#include <string_view>

#include "query/arena.h"
#include "query/ast.h"
#include "query/status.h"

namespace promsplit::promql {

// Writes the JSON document of code into *doc (which it clears first), or
// returns the parser's error unchanged. Nodes live in arena.
Status SplitBinaryOp(std::string_view code, Arena& arena, std::string* doc);

// The document of a syntax tree that Parse has finished: the split tree
// and its JSON text. Fails only when the document would be too large.
Status WriteSplitDocument(const Expr* e, Arena& arena, std::string* doc);

}  // namespace promsplit::promql

#endif  // PROMSPLIT_PROMQL_PROMQL_H_
