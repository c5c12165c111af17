#include "promql/split.h"

#include "query/render.h"
#include "query/scratch_stack.h"

namespace promsplit::promql {

bool isCompareOp(std::string_view op) {
  return op == "==" || op == "!=" || op == ">" || op == "<" || op == ">=" || op == "<=";
}

bool isLogicalOp(std::string_view op) {
  return op == "and" || op == "or" || op == "unless";
}

namespace {

// Chains of logical operators can be thousands deep, so the walks below use
// explicit stacks, never the call stack.
struct Frame {
  const Expr* expr;
  Expression** slot;  // where the parent keeps this node
  Expression* done;   // set on the second visit, once the children exist
  bool mustBeExpression;
};

}  // namespace

Expression* parseExpr(const Expr* expr, bool mustBeExpression, Arena& arena) {
  Expression* root = nullptr;
  ScratchStack<Frame> stack;
  stack.push({expr, &root, nullptr, mustBeExpression});
  while (!stack.empty()) {
    Frame f = stack.pop();
    if (f.done != nullptr) {
      // The node's text is its children's texts plus its own.
      Expression* n = f.done;
      n->codeLen = BinaryOpOwnLength(static_cast<const BinaryOpExpr*>(n->expr)) + n->Left->codeLen +
                   n->Right->codeLen;
      continue;
    }
    auto* n = arena.New<Expression>();
    n->expr = f.expr;
    *f.slot = n;
    const auto* be = As<BinaryOpExpr>(f.expr);
    bool logical = be != nullptr && isLogicalOp(be->Op);
    bool compare = be != nullptr && isCompareOp(be->Op);
    if (f.mustBeExpression || (!logical && !compare)) {
      n->codeLen = RenderedLength(f.expr);
      continue;
    }
    n->IsBinaryOp = true;
    n->Op = be->Op;
    n->GroupModifier = be->GroupModifier;
    n->JoinModifier = be->JoinModifier;
    // Left is built first; the node itself is finished after both.
    stack.push({f.expr, f.slot, n, false});
    stack.push({be->Right, &n->Right, nullptr, compare});
    stack.push({be->Left, &n->Left, nullptr, compare});
  }
  return root;
}

void AssignCode(Expression* root, std::string_view rootCode) {
  ScratchStack<Expression*> stack;
  stack.push(root);
  root->Code = rootCode.substr(0, root->codeLen);
  while (!stack.empty()) {
    Expression* n = stack.pop();
    if (!n->IsBinaryOp) continue;
    const auto* be = static_cast<const BinaryOpExpr*>(n->expr);
    size_t lp = Is<BinaryOpExpr>(be->Left) ? 1 : 0;
    size_t rp = Is<BinaryOpExpr>(be->Right) ? 1 : 0;
    n->Left->Code = n->Code.substr(lp, n->Left->codeLen);
    n->Right->Code = n->Code.substr(n->Code.size() - rp - n->Right->codeLen, n->Right->codeLen);
    stack.push(n->Right);
    stack.push(n->Left);
  }
}

size_t TotalCodeLength(const Expression* root) {
  size_t total = 0;
  ScratchStack<const Expression*> stack;
  stack.push(root);
  while (!stack.empty()) {
    const Expression* n = stack.pop();
    total += n->codeLen;
    if (n->IsBinaryOp) {
      stack.push(n->Right);
      stack.push(n->Left);
    }
  }
  return total;
}

}  // namespace promsplit::promql
