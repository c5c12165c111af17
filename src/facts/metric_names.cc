#include "facts/metric_names.h"

#include "base/scratch_stack.h"

namespace promsplit::facts {

void AppendMetricNames(const Expr* root, std::vector<std::string_view>* out) {
  ScratchStack<const Expr*, 16> todo;
  todo.push(root);
  auto all = [&](Span<Expr*> items) {
    for (const Expr* item : items) todo.push(item);
  };
  while (!todo.empty()) {
    const Expr* e = todo.pop();
    switch (e->kind) {
      case ExprKind::kMetric:
        for (const LabelFilter& lf : static_cast<const MetricExpr*>(e)->LabelFilters()) {
          if (lf.isMetricNameFilter()) out->push_back(lf.Value());
        }
        break;
      case ExprKind::kBinaryOp: {
        const auto* be = static_cast<const BinaryOpExpr*>(e);
        todo.push(be->Right());
        todo.push(be->Left());
        break;
      }
      case ExprKind::kAggrFunc:
        all(static_cast<const AggrFuncExpr*>(e)->Args);
        break;
      case ExprKind::kFunc:
        all(static_cast<const FuncExpr*>(e)->Args);
        break;
      case ExprKind::kRollup: {
        const auto* re = static_cast<const RollupExpr*>(e);
        if (re->At != nullptr) todo.push(re->At);
        todo.push(re->Expr);
        break;
      }
      case ExprKind::kParens:
        all(static_cast<const parensExpr*>(e)->Items);
        break;
      case ExprKind::kNumber:
      case ExprKind::kString:
      case ExprKind::kDuration:
      case ExprKind::kWith:
        break;
    }
  }
}

}  // namespace promsplit::facts
