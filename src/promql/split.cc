/*
 * Decides whether an expression is cut: a logical or comparison operation, unless it stands under
 * a comparison.
 */
#include "promql/split.h"

namespace promsplit::promql {

bool isSplitNode(const Expr* expr, bool underComparison) {
  const auto* be = As<BinaryOpExpr>(expr);
  if (be == nullptr || underComparison) return false;
  const BinaryOpInfo& op = binaryOpRow(be->Op);
  return op.isLogicalSet() || op.isComparison();
}

}  // namespace promsplit::promql
