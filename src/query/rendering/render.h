// Canonical query text. The text depends only on the tree: keywords in lower
// case, one space around operators, operands that are binary operations in
// parentheses, modifiers after the arguments.
#ifndef PROMSPLIT_QUERY_RENDERING_RENDER_H_
#define PROMSPLIT_QUERY_RENDERING_RENDER_H_

#include <cstddef>
#include <string>

#include "base/out_buffer.h"
#include "query/tree/ast.h"

namespace promsplit {

// " op [bool] [group modifier] [join modifier] ": what a binary operation
// writes between its two operands.
void AppendOperator(std::string& dst, const BinaryOpExpr* be);

// Expr::AppendString and AppendOperator, but the text escaped as a JSON
// string holds it (without the quotes). scratch is room for the rare piece
// that needs escaping.
void AppendJsonEscapedString(const Expr* e, OutBuffer& dst, std::string& scratch);
void AppendJsonEscapedOperator(const BinaryOpExpr* be, OutBuffer& dst, std::string& scratch);

}  // namespace promsplit

#endif  // PROMSPLIT_QUERY_RENDERING_RENDER_H_
