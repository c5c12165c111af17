// Canonical query text. The text depends only on the tree: keywords in lower
// case, one space around operators, operands that are binary operations in
// parentheses, modifiers after the arguments.
#ifndef PROMSPLIT_QUERY_RENDER_H_
#define PROMSPLIT_QUERY_RENDER_H_

#include <cstddef>
#include <string>

#include "query/ast.h"

namespace promsplit {

// "(" the expressions separated by ", " ")".
void appendStringArgListExpr(std::string& dst, Span<Expr*> args);

// The length of e's canonical text, without writing it.
size_t RenderedLength(const Expr* e);

// The length of be's text without the texts of its two operands: the
// operator, its modifiers, the spaces, and the parentheses around operands
// that are binary operations.
size_t BinaryOpOwnLength(const BinaryOpExpr* be);

}  // namespace promsplit

#endif  // PROMSPLIT_QUERY_RENDER_H_
