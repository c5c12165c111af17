// The split tree: the syntax tree cut at its logical operators (and, or,
// unless; recursively) and at its comparison operators (one level).
//
// It is not built as records of its own: its nodes are listed in pre-order,
// each with the expression it stands for, as the document is written (see
// promql.h).
#ifndef PROMSPLIT_PROMQL_SPLIT_H_
#define PROMSPLIT_PROMQL_SPLIT_H_

#include <cstddef>

#include "query/tree/ast.h"

namespace promsplit::promql {

struct SplitNode {
  // The node's expression: for a split node, the BinaryOpExpr that is cut;
  // for a leaf, whatever it is.
  const Expr* expr;
  bool isSplit;
  // The index after the node's subtree in the list: a split node's left
  // child is the node after it, its right child the node at its left
  // child's end.
  size_t end = 0;
};

// Whether expr is a split node where it stands: at the root or under a
// logical split node, a logical or comparison operation is one; under a
// comparison nothing is.
// Asked of every node of the split tree and of the root of every query,
// so it is inline.
inline bool isSplitNode(const Expr* expr, bool underComparison) {
  const auto* be = As<BinaryOpExpr>(expr);
  if (be == nullptr || underComparison) return false;
  const BinaryOpInfo& op = binaryOpRow(be->Op);
  return op.isLogicalSet() || op.isComparison();
}

}  // namespace promsplit::promql

#endif  // PROMSPLIT_PROMQL_SPLIT_H_
