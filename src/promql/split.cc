#include "promql/split.h"

#include "base/format.h"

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

namespace {

// The whole query is rendered once; the renderer says where each node's
// text begins and ends, and every split-tree node notes its own piece. The
// nodes of the split tree come up in its pre-order, each exactly where its
// parent's text holds it; inside a leaf, the nodes of its subtree are not
// the split tree's. The escaped text grows alongside, a piece at a time
// (pieces are whole code points, so escaping them one by one is escaping
// the whole), so that each node's escaped code is a slice too.
class CodeRecorder final : public RenderObserver {
 public:
  CodeRecorder(Expression* root, const std::string& out, std::string& esc, size_t maxSize)
      : out_(out), esc_(esc), maxSize_(maxSize) {
    pending_.push(root);
  }

  void Begin(const Expr* e, size_t at) override {
    if (leaf_ != nullptr) return;
    Expression* n = pending_.pop();
    if (n->expr != e) Fatal("the split tree and the rendering disagree");
    if (n->IsBinaryOp) {
      pending_.push(n->Right);
      pending_.push(n->Left);
      open_.push(n);
    } else {
      leaf_ = n;
    }
    ++nodes_;
    Sync(at);
    n->codeBegin = at;
    n->escapedBegin = esc_.size();
  }

  void End(const Expr* e, size_t at) override {
    if (leaf_ != nullptr && leaf_->expr != e) return;
    Expression* n = leaf_ != nullptr ? leaf_ : open_.pop();
    leaf_ = nullptr;
    Sync(at);
    n->codeEnd = at;
    n->escapedEnd = esc_.size();
  }

  size_t nodes() const { return nodes_; }
  bool tooLarge() const { return tooLarge_; }

 private:
  void Sync(size_t at) {
    if (tooLarge_) return;
    AppendJsonEscaped(esc_, std::string_view(out_).substr(escapedUpTo_, at - escapedUpTo_));
    escapedUpTo_ = at;
    tooLarge_ = esc_.size() > maxSize_;
  }

  const std::string& out_;
  std::string& esc_;
  size_t maxSize_;
  size_t escapedUpTo_ = 0;             // how much of out_ esc_ covers
  ScratchStack<Expression*> pending_;  // the nodes to come, next on top
  ScratchStack<Expression*> open_;     // split nodes begun, not ended
  Expression* leaf_ = nullptr;         // the leaf whose text is being written
  size_t nodes_ = 0;
  bool tooLarge_ = false;
};

}  // namespace

bool RenderCodes(Expression* root, std::string* rootCode, std::string* escaped, size_t maxSize,
                 size_t* nodes) {
  std::string& out = *rootCode;
  std::string& esc = *escaped;
  out.clear();
  esc.clear();
  CodeRecorder recorder(root, out, esc, maxSize);
  AppendStringObserved(root->expr, out, recorder);
  if (recorder.tooLarge()) return false;
  *nodes = recorder.nodes();
  // The texts are complete, so views into them stay valid from here on.
  ScratchStack<Expression*> stack;
  stack.push(root);
  while (!stack.empty()) {
    Expression* n = stack.pop();
    n->Code = std::string_view(out).substr(n->codeBegin, n->codeEnd - n->codeBegin);
    n->EscapedCode = std::string_view(esc).substr(n->escapedBegin, n->escapedEnd - n->escapedBegin);
    if (n->IsBinaryOp) {
      stack.push(n->Right);
      stack.push(n->Left);
    }
  }
  return true;
}

}  // namespace promsplit::promql
