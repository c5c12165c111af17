#include "query/rewriting/simplify.h"

#include <string>

#include "base/scratch_stack.h"
#include "query/tree/binary_op.h"
#include "query/tree/binary_op_funcs.h"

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
    for (BinaryOpExpr* be = top; be != nullptr; be = As<BinaryOpExpr>(Unwrap(be->Left()))) {
      spine.push(be);
    }
    BinaryOpExpr* deepest = spine[spine.size() - 1];
    deepest->SetLeft(removeParensExpr(deepest->Left(), arena, origins));
    for (size_t i = spine.size(); i-- > 0;) {
      BinaryOpExpr* be = spine[i];
      if (i + 1 < spine.size()) be->SetLeft(spine[i + 1]);
      be->SetRight(removeParensExpr(be->Right(), arena, origins));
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

Constant Constant::Of(const Expr* e) {
  if (const auto* ne = As<NumberExpr>(e)) return Number(ne->N);
  if (const auto* se = As<StringExpr>(e)) return String(se->S);
  return {};
}

Constant foldBinaryOp(const BinaryOpExpr& be, const Constant& l, const Constant& r) {
  using K = Constant::Kind;
  const BinaryOpInfo& op = binaryOpRow(be.Op);
  if (l.kind == K::kNumber && r.kind == K::kNumber) {
    return Constant::Number(op.eval(l.n, r.n, be.Bool));
  }
  if (l.kind != K::kString || r.kind != K::kString) return {};
  if (be.Op == BinaryOp::kAdd) return Constant::String({});
  if (!op.isComparison()) return {};
  // Strings compare byte by byte; a comparison that holds gives 1, one that
  // does not gives 0 with bool and NaN without.
  bool ok = op.holds(l.s.compare(r.s));
  if (!ok && !be.Bool) return Constant::Number(binaryop::kNaN);
  return Constant::Number(ok ? 1 : 0);
}

namespace {

Expr* simplifyBinaryOp(BinaryOpExpr* top, Arena& arena, Origins* origins) {
  LeftSpine<BinaryOpExpr*> spine;
  for (BinaryOpExpr* be = top; be != nullptr; be = As<BinaryOpExpr>(be->Left())) spine.push(be);
  Expr* cur = simplifyConstants(spine[spine.size() - 1]->Left(), arena, origins);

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
    Expr* right = simplifyConstants(be->Right(), arena, origins);
    Constant l = isPending ? Constant::String(pending) : Constant::Of(cur);
    Constant r = Constant::Of(right);
    Constant folded = foldBinaryOp(*be, l, r);
    if (folded.kind == Constant::Kind::kNumber) {
      isPending = false;
      cur = arena.New<NumberExpr>(folded.n);
      if (origins != nullptr) origins->Inherit(cur, be);
      continue;
    }
    if (folded.kind == Constant::Kind::kString) {
      if (!isPending) pending.assign(l.s);
      isPending = true;
      joined = be;
      pending += r.s;
      continue;
    }
    materialize();
    be->SetLeft(cur);
    be->SetRight(right);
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
