// The splitter: parses a query, cuts its tree at the logical operators
// (recursively) and at the comparison operators (one level), and writes the
// split tree as one JSON document.
#ifndef PROMSPLIT_PROMQL_PROMQL_H_
#define PROMSPLIT_PROMQL_PROMQL_H_

#include <string>
#include <string_view>

#include "base/arena.h"
#include "base/status.h"
#include "query/ast.h"
#include "query/parse.h"

namespace promsplit::promql {

// The texts the document is written from: the canonical text of the whole
// query and the same escaped for JSON. A caller keeps them from call to
// call so that their capacity is reused.
struct DocumentText {
  std::string code;
  std::string escaped;
};

// Texts handed to the caller stay below 2^30 bytes.
inline constexpr size_t kMaxDocumentSize = size_t{1} << 30;

// The document of a syntax tree that Parse has finished: the split tree
// and its JSON text, into *doc (cleared first). Fails, before writing it,
// when the document would reach maxDocumentSize bytes. On success
// text->code is the canonical text of the whole query.
Status WriteSplitDocument(const Expr* e, Arena& arena, DocumentText* text, std::string* doc,
                          size_t maxDocumentSize = kMaxDocumentSize);

// Parses code with env and writes its document as WriteSplitDocument does,
// or returns the parser's error unchanged, with where the parse stopped in
// *stopOffset when given (see Parse). Nodes live in arena.
Status SplitBinaryOp(std::string_view code, Arena& arena, const ParseEnv& env, DocumentText* text,
                     std::string* doc, size_t* stopOffset = nullptr);

}  // namespace promsplit::promql

#endif  // PROMSPLIT_PROMQL_PROMQL_H_
