#include "facts/node_kind.h"

#include <array>

#include "base/format.h"

namespace promsplit::facts {
namespace {

struct KindRow {
  NodeKind kind;
  std::string_view name;
};

constexpr std::array<KindRow, 11> kKinds = {{
    {NodeKind::kLogical, "logical"},
    {NodeKind::kComparison, "comparison"},
    {NodeKind::kSelector, "selector"},
    {NodeKind::kSubquery, "subquery"},
    {NodeKind::kNumber, "number"},
    {NodeKind::kString, "string"},
    {NodeKind::kDuration, "duration"},
    {NodeKind::kFunction, "function"},
    {NodeKind::kAggregation, "aggregation"},
    {NodeKind::kOperation, "operation"},
    {NodeKind::kList, "list"},
}};

constexpr bool RowsInOrder() {
  for (size_t i = 0; i < kKinds.size(); ++i) {
    if (static_cast<size_t>(kKinds[i].kind) != i) return false;
  }
  return static_cast<size_t>(NodeKind::kList) + 1 == kKinds.size();
}
static_assert(RowsInOrder(), "kKinds has one row per NodeKind, in its order");

}  // namespace

std::string_view KindName(NodeKind kind) {
  return kKinds[static_cast<size_t>(kind)].name;
}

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
