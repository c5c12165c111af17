// The split tree: the syntax tree cut at its logical operators (and, or,
// unless; recursively) and at its comparison operators (one level).
#ifndef PROMSPLIT_PROMQL_SPLIT_H_
#define PROMSPLIT_PROMQL_SPLIT_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "base/arena.h"
#include "query/ast.h"

namespace promsplit::promql {

struct Expression {
  bool IsBinaryOp = false;
  Expression* Left = nullptr;
  Expression* Right = nullptr;
  std::string_view Op;
  const ModifierExpr* GroupModifier = &kNoModifier;
  const ModifierExpr* JoinModifier = &kNoModifier;
  // The canonical text of the sub-expression, and the same escaped for a
  // JSON string: views into the rendering of the whole query (RenderCodes).
  std::string_view Code;
  std::string_view EscapedCode;
  const Expr* expr = nullptr;
  size_t codeBegin = 0, codeEnd = 0;  // Code's place in the whole rendering
  size_t escapedBegin = 0, escapedEnd = 0;
};

// parseExpr: the split tree of expr, without codes. With mustBeExpression
// the node is a leaf whatever expr is.
Expression* parseExpr(const Expr* expr, bool mustBeExpression, Arena& arena);

// Renders the canonical text of the whole tree into *rootCode, and the
// same text escaped for JSON into *escaped (both cleared first), and
// points every node's Code and EscapedCode into them: every node's code is
// a piece of the root's. Returns false, with the codes unset, as soon as
// the escaped text grows past maxSize bytes. *nodes counts the nodes.
bool RenderCodes(Expression* root, std::string* rootCode, std::string* escaped, size_t maxSize,
                 size_t* nodes);

}  // namespace promsplit::promql

#endif  // PROMSPLIT_PROMQL_SPLIT_H_
