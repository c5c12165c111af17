// The split tree: the syntax tree cut at its logical operators (and, or,
// unless; recursively) and at its comparison operators (one level).
#ifndef PROMSPLIT_PROMQL_SPLIT_H_
#define PROMSPLIT_PROMQL_SPLIT_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "query/arena.h"
#include "query/ast.h"

namespace promsplit::promql {

struct Expression {
  bool IsBinaryOp = false;
  Expression* Left = nullptr;
  Expression* Right = nullptr;
  std::string_view Op;
  const ModifierExpr* GroupModifier = &kNoModifier;
  const ModifierExpr* JoinModifier = &kNoModifier;
  // The canonical text of the sub-expression: a view into the rendering of
  // the whole query (RenderCodes).
  std::string_view Code;
  const Expr* expr = nullptr;
  size_t codeBegin = 0, codeEnd = 0;  // Code's place in the whole rendering
};

bool isCompareOp(std::string_view op);
bool isLogicalOp(std::string_view op);

// parseExpr: the split tree of expr, without codes. With mustBeExpression
// the node is a leaf whatever expr is.
Expression* parseExpr(const Expr* expr, bool mustBeExpression, Arena& arena);

// Renders the canonical text of the whole tree into *rootCode (cleared
// first) and points every node's Code into it: every node's code is a
// piece of the root's. Returns false, with the codes unset, as soon as
// the text grows past maxSize bytes.
bool RenderCodes(Expression* root, std::string* rootCode, size_t maxSize);

}  // namespace promsplit::promql

#endif  // PROMSPLIT_PROMQL_SPLIT_H_
