#include "query/simplify.h"

#include <string>

#include "query/binary_op.h"
#include "query/binaryop/funcs.h"
#include "query/scratch_stack.h"

namespace promsplit {
namespace {

Expr* Unwrap(Expr* e) {
  for (auto* pe = As<parensExpr>(e); pe != nullptr && pe->Items.size == 1; pe = As<parensExpr>(e)) {
    e = pe->Items[0];
  }
  return e;
}

void removeParensInplace(Span<Expr*> args, Arena& arena) {
  for (Expr*& arg : args) arg = removeParensExpr(arg, arena);
}

}  // namespace

Expr* removeParensExpr(Expr* e, Arena& arena) {
  // Removing parentheses around x gives what removing them inside x gives,
  // so one-element parentheses are looked through directly.
  e = Unwrap(e);
  switch (e->kind) {
    case ExprKind::kRollup: {
      auto* re = static_cast<RollupExpr*>(e);
      re->Expr = removeParensExpr(re->Expr, arena);
      if (re->At != nullptr) re->At = removeParensExpr(re->At, arena);
      return re;
    }
    case ExprKind::kBinaryOp: {
      // Along the left operands with a loop: chains may be very long.
      LeftSpine<BinaryOpExpr*> spine;
      for (auto* be = static_cast<BinaryOpExpr*>(e); be != nullptr;
           be = As<BinaryOpExpr>(Unwrap(be->Left))) {
        spine.push(be);
      }
      BinaryOpExpr* deepest = spine[spine.size() - 1];
      deepest->Left = removeParensExpr(deepest->Left, arena);
      for (size_t i = spine.size(); i-- > 0;) {
        BinaryOpExpr* be = spine[i];
        if (i + 1 < spine.size()) be->Left = spine[i + 1];
        be->Right = removeParensExpr(be->Right, arena);
      }
      return e;
    }
    case ExprKind::kAggrFunc:
      removeParensInplace(static_cast<AggrFuncExpr*>(e)->Args, arena);
      return e;
    case ExprKind::kFunc:
      removeParensInplace(static_cast<FuncExpr*>(e)->Args, arena);
      return e;
    case ExprKind::kParens: {
      auto* pe = static_cast<parensExpr*>(e);
      removeParensInplace(pe->Items, arena);
      auto* fe = arena.New<FuncExpr>();
      fe->Args = pe->Items;
      return fe;
    }
    case ExprKind::kMetric:
    case ExprKind::kNumber:
    case ExprKind::kString:
    case ExprKind::kDuration:
    case ExprKind::kWith:
      return e;
  }
  return e;
}

namespace {

void simplifyConstantsInplace(Span<Expr*> args, Arena& arena) {
  for (Expr*& arg : args) arg = simplifyConstants(arg, arena);
}

double CompareStrings(std::string_view op, std::string_view l, std::string_view r, bool isBool) {
  bool ok = false;
  if (op == "==") ok = l == r;
  if (op == "!=") ok = l != r;
  if (op == ">") ok = l > r;
  if (op == "<") ok = l < r;
  if (op == ">=") ok = l >= r;
  if (op == "<=") ok = l <= r;
  if (!ok && !isBool) return binaryop::kNaN;
  return ok ? 1 : 0;
}

Expr* simplifyBinaryOp(BinaryOpExpr* top, Arena& arena) {
  LeftSpine<BinaryOpExpr*> spine;
  for (BinaryOpExpr* be = top; be != nullptr; be = As<BinaryOpExpr>(be->Left)) spine.push(be);
  Expr* cur = simplifyConstants(spine[spine.size() - 1]->Left, arena);

  // Strings joined by "+" grow in one buffer: linear in the total length.
  std::string pending;
  bool isPending = false;
  auto materialize = [&]() {
    if (!isPending) return;
    auto* se = arena.New<StringExpr>();
    se->S = arena.Copy(pending);
    cur = se;
    isPending = false;
  };

  for (size_t i = spine.size(); i-- > 0;) {
    BinaryOpExpr* be = spine[i];
    Expr* right = simplifyConstants(be->Right, arena);
    auto* rn = As<NumberExpr>(right);
    auto* rs = As<StringExpr>(right);
    if (rn != nullptr && Is<NumberExpr>(cur)) {
      double l = static_cast<NumberExpr*>(cur)->N;
      cur = arena.New<NumberExpr>(binaryOpEvalNumber(be->Op, l, rn->N, be->Bool));
      continue;
    }
    if (rs != nullptr && (isPending || Is<StringExpr>(cur))) {
      if (be->Op == "+") {
        if (!isPending) pending.assign(static_cast<StringExpr*>(cur)->S);
        isPending = true;
        pending += rs->S;
        continue;
      }
      if (IsBinaryOpCmp(be->Op)) {
        std::string_view l =
            isPending ? std::string_view(pending) : static_cast<StringExpr*>(cur)->S;
        double v = CompareStrings(be->Op, l, rs->S, be->Bool);
        isPending = false;
        cur = arena.New<NumberExpr>(v);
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

Expr* simplifyConstants(Expr* e, Arena& arena) {
  switch (e->kind) {
    case ExprKind::kRollup: {
      auto* re = static_cast<RollupExpr*>(e);
      re->Expr = simplifyConstants(re->Expr, arena);
      if (re->At != nullptr) re->At = simplifyConstants(re->At, arena);
      return re;
    }
    case ExprKind::kAggrFunc:
      simplifyConstantsInplace(static_cast<AggrFuncExpr*>(e)->Args, arena);
      return e;
    case ExprKind::kFunc:
      simplifyConstantsInplace(static_cast<FuncExpr*>(e)->Args, arena);
      return e;
    case ExprKind::kParens: {
      auto* pe = static_cast<parensExpr*>(e);
      if (pe->Items.size == 1) return simplifyConstants(pe->Items[0], arena);
      simplifyConstantsInplace(pe->Items, arena);
      return pe;
    }
    case ExprKind::kBinaryOp:
      return simplifyBinaryOp(static_cast<BinaryOpExpr*>(e), arena);
    case ExprKind::kMetric:
    case ExprKind::kNumber:
    case ExprKind::kString:
    case ExprKind::kDuration:
    case ExprKind::kWith:
      return e;
  }
  return e;
}

}  // namespace promsplit
