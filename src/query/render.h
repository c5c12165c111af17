// Canonical query text. The text depends only on the tree: keywords in lower
// case, one space around operators, operands that are binary operations in
// parentheses, modifiers after the arguments.
#ifndef PROMSPLIT_QUERY_RENDER_H_
#define PROMSPLIT_QUERY_RENDER_H_

#include <cstddef>
#include <string>

#include "query/ast.h"

namespace promsplit {

// " op [bool] [group modifier] [join modifier] ": what a binary operation
// writes between its two operands.
void AppendOperator(std::string& dst, const BinaryOpExpr* be);

}  // namespace promsplit

#endif  // PROMSPLIT_QUERY_RENDER_H_
