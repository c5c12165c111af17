#include "facts/metric_names.h"

#include "base/scratch_stack.h"

namespace promsplit::facts {

// The walk goes down the first child of each node at once and keeps the
// others for later: most nodes have one child (a call of one argument, a
// range, an offset), which then costs no stack.
bool AppendMetricNames(const Expr* root, std::vector<std::string_view>* out) {
  ScratchStack<const Expr*, 16> todo;
  bool plain = true;
  const Expr* e = root;
  auto args = [&](Span<Expr*> items) -> const Expr* {
    if (items.size == 0) return nullptr;
    for (size_t i = items.size; i-- > 1;) todo.push(items[i]);
    return items[0];
  };
  while (true) {
    const Expr* next = nullptr;
    switch (e->kind) {
      case ExprKind::kMetric:
        for (const LabelFilter& lf : static_cast<const MetricExpr*>(e)->LabelFilters()) {
          if (!lf.isMetricNameFilter()) continue;
          out->push_back(lf.Value());
          plain = plain && lf.plainIdentValue;
        }
        break;
      case ExprKind::kBinaryOp: {
        const auto* be = static_cast<const BinaryOpExpr*>(e);
        todo.push(be->Right());
        todo.push(be->Left());
        break;
      }
      case ExprKind::kAggrFunc:
        next = args(static_cast<const AggrFuncExpr*>(e)->Args);
        break;
      case ExprKind::kFunc:
        next = args(static_cast<const FuncExpr*>(e)->Args);
        break;
      case ExprKind::kRollup: {
        const auto* re = static_cast<const RollupExpr*>(e);
        if (re->At != nullptr) todo.push(re->At);
        next = re->Expr;
        break;
      }
      case ExprKind::kParens:
        next = args(static_cast<const parensExpr*>(e)->Items);
        break;
      case ExprKind::kNumber:
      case ExprKind::kString:
      case ExprKind::kDuration:
      case ExprKind::kWith:
        break;
    }
    if (next != nullptr) {
      e = next;
    } else if (!todo.empty()) {
      e = todo.pop();
    } else {
      return plain;
    }
  }
}

}  // namespace promsplit::facts
