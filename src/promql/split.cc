#include "promql/split.h"

#include "base/json.h"
#include "base/scratch_stack.h"
#include "query/render.h"

namespace promsplit::promql {

// Chains of logical operators can be thousands deep, so the walks below use
// explicit stacks, never the call stack.

Expression* parseExpr(const Expr* expr, bool mustBeExpression, Arena& arena) {
  struct Frame {
    const Expr* expr;
    Expression** slot;  // where the parent keeps this node
    bool mustBeExpression;
  };
  Expression* root = nullptr;
  ScratchStack<Frame> stack;
  stack.push({expr, &root, mustBeExpression});
  while (!stack.empty()) {
    Frame f = stack.pop();
    auto* n = arena.New<Expression>();
    n->expr = f.expr;
    *f.slot = n;
    const auto* be = As<BinaryOpExpr>(f.expr);
    if (f.mustBeExpression || be == nullptr) continue;
    const BinaryOpInfo& op = binaryOpRow(be->Op);
    bool compare = op.isComparison();
    if (!compare && !op.isLogicalSet()) continue;
    n->IsBinaryOp = true;
    n->Op = op.name;
    n->GroupModifier = be->GroupModifier;
    n->JoinModifier = be->JoinModifier;
    stack.push({be->Right, &n->Right, compare});
    stack.push({be->Left, &n->Left, compare});
  }
  return root;
}

// A split node renders as its binary operation does: the left operand (in
// parentheses when it is a binary operation), the operator, the right
// operand likewise. So the whole text is written once, in that order, and
// each node notes where its own piece begins and ends. The escaped text
// grows alongside, a piece at a time (pieces are whole code points, so
// escaping them one by one is escaping the whole), so that each node's
// escaped code is a slice too: written once however deep the tree.
bool RenderCodes(Expression* root, std::string* rootCode, std::string* escaped, size_t maxSize,
                 size_t* nodes) {
  struct Visit {
    Expression* n;
    int stage;  // 0: enter, 1: after the left operand, 2: after the right
  };
  std::string& out = *rootCode;
  std::string& esc = *escaped;
  out.clear();
  esc.clear();
  size_t escapedUpTo = 0;  // how much of out esc covers
  auto sync = [&] {
    AppendJsonEscaped(esc, std::string_view(out).substr(escapedUpTo));
    escapedUpTo = out.size();
  };
  ScratchStack<Visit> stack;
  stack.push({root, 0});
  while (!stack.empty()) {
    Visit v = stack.pop();
    Expression* n = v.n;
    if (!n->IsBinaryOp) {
      sync();
      n->codeBegin = out.size();
      n->escapedBegin = esc.size();
      n->expr->AppendString(out);
      sync();
      n->codeEnd = out.size();
      n->escapedEnd = esc.size();
      if (esc.size() > maxSize) return false;
      continue;
    }
    const auto* be = static_cast<const BinaryOpExpr*>(n->expr);
    bool leftParens = Is<BinaryOpExpr>(be->Left), rightParens = Is<BinaryOpExpr>(be->Right);
    switch (v.stage) {
      case 0:
        sync();
        n->codeBegin = out.size();
        n->escapedBegin = esc.size();
        if (leftParens) out.push_back('(');
        stack.push({n, 1});
        stack.push({n->Left, 0});
        break;
      case 1:
        if (leftParens) out.push_back(')');
        AppendOperator(out, be);
        if (rightParens) out.push_back('(');
        stack.push({n, 2});
        stack.push({n->Right, 0});
        break;
      default:
        if (rightParens) out.push_back(')');
        sync();
        n->codeEnd = out.size();
        n->escapedEnd = esc.size();
        if (esc.size() > maxSize) return false;
        break;
    }
  }
  // The texts are complete, so views into them stay valid from here on.
  *nodes = 0;
  ScratchStack<Expression*> stack2;
  stack2.push(root);
  while (!stack2.empty()) {
    Expression* n = stack2.pop();
    ++*nodes;
    n->Code = std::string_view(out).substr(n->codeBegin, n->codeEnd - n->codeBegin);
    n->EscapedCode = std::string_view(esc).substr(n->escapedBegin, n->escapedEnd - n->escapedBegin);
    if (n->IsBinaryOp) {
      stack2.push(n->Right);
      stack2.push(n->Left);
    }
  }
  return true;
}

}  // namespace promsplit::promql
