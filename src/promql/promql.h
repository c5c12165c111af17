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
// returns the parser's error unchanged, with where the parse stopped in
// *stopOffset when given (see Parse). Nodes live in arena.
Status SplitBinaryOp(std::string_view code, Arena& arena, std::string* doc,
                     size_t* stopOffset = nullptr);

// Texts handed to the caller stay below 2^30 bytes.
inline constexpr size_t kMaxDocumentSize = size_t{1} << 30;

// The document of a syntax tree that Parse has finished: the split tree
// and its JSON text. Fails, before writing it, when the document would
// reach maxDocumentSize bytes.
Status WriteSplitDocument(const Expr* e, Arena& arena, std::string* doc,
                          size_t maxDocumentSize = kMaxDocumentSize);

}  // namespace promsplit::promql

#endif  // PROMSPLIT_PROMQL_PROMQL_H_
