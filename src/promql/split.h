// The split tree: the syntax tree cut at its logical operators (and, or,
// unless; recursively) and at its comparison operators (one level).
#ifndef PROMSPLIT_PROMQL_SPLIT_H_
#define PROMSPLIT_PROMQL_SPLIT_H_

#include <cstddef>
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
  // the whole query, filled by AssignCode. codeLen is known before that.
  std::string_view Code;
  size_t codeLen = 0;
  const Expr* expr = nullptr;
};

bool isCompareOp(std::string_view op);
bool isLogicalOp(std::string_view op);

// parseExpr: the split tree of expr, with every node's codeLen. With
// mustBeExpression the node is a leaf whatever expr is.
Expression* parseExpr(const Expr* expr, bool mustBeExpression, Arena& arena);

// Points every node's Code into rootCode, the rendering of the root.
void AssignCode(Expression* root, std::string_view rootCode);

// The sum of codeLen over all nodes: a lower bound of the document's size.
size_t TotalCodeLength(const Expression* root);

}  // namespace promsplit::promql

#endif  // PROMSPLIT_PROMQL_SPLIT_H_
