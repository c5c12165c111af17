#include "facts/node_kind.h"

#include "base/format.h"

namespace promsplit::facts {

NodeKind KindOf(const Expr* e, bool split) {
  if (split) {
    const auto* be = static_cast<const BinaryOpExpr*>(e);
    return binaryOpRow(be->Op).isLogicalSet() ? NodeKind::kLogical : NodeKind::kComparison;
  }
  // offset and @ alone keep the kind of what they apply to; a range or a
  // step makes a selector's range or a subquery.
  while (const auto* re = As<RollupExpr>(e)) {
    if (re->Step != nullptr || re->InheritStep) return NodeKind::kSubquery;
    if (re->Window != nullptr) {
      return Is<MetricExpr>(re->Expr) ? NodeKind::kSelector : NodeKind::kSubquery;
    }
    e = re->Expr;
  }
  switch (e->kind) {
    case ExprKind::kBinaryOp:
      return NodeKind::kOperation;
    case ExprKind::kAggrFunc:
      return NodeKind::kAggregation;
    case ExprKind::kFunc:
      return static_cast<const FuncExpr*>(e)->Name.empty() ? NodeKind::kList : NodeKind::kFunction;
    case ExprKind::kMetric:
      return NodeKind::kSelector;
    case ExprKind::kNumber:
      return NodeKind::kNumber;
    case ExprKind::kString:
      return NodeKind::kString;
    case ExprKind::kDuration:
      return NodeKind::kDuration;
    case ExprKind::kRollup:  // looked through above
    case ExprKind::kParens:
    case ExprKind::kWith:
      break;
  }
  Fatal("a node kind that no finished parse leaves");
}

}  // namespace promsplit::facts
