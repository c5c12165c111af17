#include "promql/split.h"

#include <vector>

#include "query/render.h"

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
  bool mustBeExpression;
  Expression* node;  // set once the node exists
  bool childrenDone;
  Expression** slot;  // where the parent keeps this node
};

}  // namespace

Expression* parseExpr(const Expr* expr, bool mustBeExpression, Arena& arena) {
  Expression* root = nullptr;
  std::vector<Frame> stack;
  stack.push_back({expr, mustBeExpression, nullptr, false, &root});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.node != nullptr) {
      // Children are done: the node's text is theirs plus its own.
      Expression* n = f.node;
      n->codeLen = BinaryOpOwnLength(static_cast<const BinaryOpExpr*>(n->expr)) + n->Left->codeLen +
                   n->Right->codeLen;
      stack.pop_back();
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
      stack.pop_back();
      continue;
    }
    n->IsBinaryOp = true;
    n->Op = be->Op;
    n->GroupModifier = be->GroupModifier;
    n->JoinModifier = be->JoinModifier;
    f.node = n;
    // Right is pushed first so that Left is built first.
    Frame right{be->Right, compare, nullptr, false, &n->Right};
    Frame left{be->Left, compare, nullptr, false, &n->Left};
    stack.push_back(right);
    stack.push_back(left);
  }
  return root;
}

void AssignCode(Expression* root, std::string_view rootCode) {
  std::vector<Expression*> stack{root};
  root->Code = rootCode.substr(0, root->codeLen);
  while (!stack.empty()) {
    Expression* n = stack.back();
    stack.pop_back();
    if (!n->IsBinaryOp) continue;
    const auto* be = static_cast<const BinaryOpExpr*>(n->expr);
    size_t lp = Is<BinaryOpExpr>(be->Left) ? 1 : 0;
    size_t rp = Is<BinaryOpExpr>(be->Right) ? 1 : 0;
    n->Left->Code = n->Code.substr(lp, n->Left->codeLen);
    n->Right->Code = n->Code.substr(n->Code.size() - rp - n->Right->codeLen, n->Right->codeLen);
    stack.push_back(n->Right);
    stack.push_back(n->Left);
  }
}

size_t TotalCodeLength(const Expression* root) {
  size_t total = 0;
  std::vector<const Expression*> stack{root};
  while (!stack.empty()) {
    const Expression* n = stack.back();
    stack.pop_back();
    total += n->codeLen;
    if (n->IsBinaryOp) {
      stack.push_back(n->Right);
      stack.push_back(n->Left);
    }
  }
  return total;
}

}  // namespace promsplit::promql
