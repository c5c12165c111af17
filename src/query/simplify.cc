#include "query/simplify.h"

#include <string>

#include "base/scratch_stack.h"
#include "query/binary_op.h"
#include "query/binaryop/funcs.h"

namespace promsplit {
namespace {

Expr* Unwrap(Expr* e) {
  for (auto* pe = As<parensExpr>(e); pe != nullptr && pe->Items.size == 1; pe = As<parensExpr>(e)) {
    e = pe->Items[0];
  }
  return e;
}

// Replaces, in place, each operand of a rollup, a call, an aggregation or
// a list by pass(operand). Binary operations are left to each pass, which
// walks their chains with a loop.
template <class Pass>
void RewriteOperands(Expr* e, Pass pass) {
  auto all = [&](Span<Expr*> items) {
    for (Expr*& item : items) item = pass(item);
  };
  switch (e->kind) {
    case ExprKind::kRollup: {
      auto* re = static_cast<RollupExpr*>(e);
      re->Expr = pass(re->Expr);
      if (re->At != nullptr) re->At = pass(re->At);
      return;
    }
    case ExprKind::kAggrFunc:
      all(static_cast<AggrFuncExpr*>(e)->Args);
      return;
    case ExprKind::kFunc:
      all(static_cast<FuncExpr*>(e)->Args);
      return;
    case ExprKind::kParens:
      all(static_cast<parensExpr*>(e)->Items);
      return;
    case ExprKind::kBinaryOp:
    case ExprKind::kMetric:
    case ExprKind::kNumber:
    case ExprKind::kString:
    case ExprKind::kDuration:
    case ExprKind::kWith:
      return;
  }
}

}  // namespace

Expr* removeParensExpr(Expr* e, Arena& arena, Origins* origins) {
  // Removing parentheses around x gives what removing them inside x gives,
  // so one-element parentheses are looked through directly.
  e = Unwrap(e);
  if (auto* top = As<BinaryOpExpr>(e)) {
    // Along the left operands with a loop: chains may be very long.
    LeftSpine<BinaryOpExpr*> spine;
    for (BinaryOpExpr* be = top; be != nullptr; be = As<BinaryOpExpr>(Unwrap(be->Left))) {
      spine.push(be);
    }
    BinaryOpExpr* deepest = spine[spine.size() - 1];
    deepest->Left = removeParensExpr(deepest->Left, arena, origins);
    for (size_t i = spine.size(); i-- > 0;) {
      BinaryOpExpr* be = spine[i];
      if (i + 1 < spine.size()) be->Left = spine[i + 1];
      be->Right = removeParensExpr(be->Right, arena, origins);
    }
    return e;
  }
  RewriteOperands(e, [&](Expr* x) { return removeParensExpr(x, arena, origins); });
  if (auto* pe = As<parensExpr>(e)) {
    auto* fe = arena.New<FuncExpr>();
    fe->Args = pe->Items;
    if (origins != nullptr) origins->Inherit(fe, pe);
    return fe;
  }
  return e;
}

namespace {

// Strings compare byte by byte; a comparison that holds gives 1, one that
// does not gives 0 with bool and NaN without.
double CompareStrings(const BinaryOpInfo& op, std::string_view l, std::string_view r, bool isBool) {
  bool ok = op.holds(l.compare(r));
  if (!ok && !isBool) return binaryop::kNaN;
  return ok ? 1 : 0;
}

Expr* simplifyBinaryOp(BinaryOpExpr* top, Arena& arena, Origins* origins) {
  LeftSpine<BinaryOpExpr*> spine;
  for (BinaryOpExpr* be = top; be != nullptr; be = As<BinaryOpExpr>(be->Left)) spine.push(be);
  Expr* cur = simplifyConstants(spine[spine.size() - 1]->Left, arena, origins);

  // Strings joined by "+" grow in one buffer: linear in the total length.
  std::string pending;
  bool isPending = false;
  const BinaryOpExpr* joined = nullptr;  // the last operation pending stands for
  auto materialize = [&]() {
    if (!isPending) return;
    auto* se = arena.New<StringExpr>();
    se->S = arena.Copy(pending);
    if (origins != nullptr) origins->Inherit(se, joined);
    cur = se;
    isPending = false;
  };

  for (size_t i = spine.size(); i-- > 0;) {
    BinaryOpExpr* be = spine[i];
    Expr* right = simplifyConstants(be->Right, arena, origins);
    auto* rn = As<NumberExpr>(right);
    auto* rs = As<StringExpr>(right);
    if (rn != nullptr && Is<NumberExpr>(cur)) {
      double l = static_cast<NumberExpr*>(cur)->N;
      cur = arena.New<NumberExpr>(binaryOpRow(be->Op).eval(l, rn->N, be->Bool));
      if (origins != nullptr) origins->Inherit(cur, be);
      continue;
    }
    if (rs != nullptr && (isPending || Is<StringExpr>(cur))) {
      if (be->Op == BinaryOp::kAdd) {
        if (!isPending) pending.assign(static_cast<StringExpr*>(cur)->S);
        isPending = true;
        joined = be;
        pending += rs->S;
        continue;
      }
      if (const BinaryOpInfo& op = binaryOpRow(be->Op); op.isComparison()) {
        std::string_view l =
            isPending ? std::string_view(pending) : static_cast<StringExpr*>(cur)->S;
        double v = CompareStrings(op, l, rs->S, be->Bool);
        isPending = false;
        cur = arena.New<NumberExpr>(v);
        if (origins != nullptr) origins->Inherit(cur, be);
        continue;
      }
    }
    materialize();
    be->Left = cur;
    be->Right = right;
    cur = be;
  }
  materialize();
  return cur;
}

}  // namespace

Expr* simplifyConstants(Expr* e, Arena& arena, Origins* origins) {
  if (auto* be = As<BinaryOpExpr>(e)) return simplifyBinaryOp(be, arena, origins);
  if (auto* pe = As<parensExpr>(e); pe != nullptr && pe->Items.size == 1) {
    return simplifyConstants(pe->Items[0], arena, origins);
  }
  RewriteOperands(e, [&](Expr* x) { return simplifyConstants(x, arena, origins); });
  return e;
}

}  // namespace promsplit
