#include "promql/split.h"

#include "base/format.h"
#include "base/scratch_stack.h"
#include "query/rendering/render.h"

namespace promsplit::promql {

bool isSplitNode(const Expr* expr, bool underComparison) {
  const auto* be = As<BinaryOpExpr>(expr);
  if (be == nullptr || underComparison) return false;
  const BinaryOpInfo& op = binaryOpRow(be->Op);
  return op.isLogicalSet() || op.isComparison();
}

namespace {

// The renderer says where each node's text begins and ends, in pre-order;
// the nodes of the split tree come up in its pre-order too, each exactly
// where its parent's text holds it. Inside a leaf, the nodes of its
// subtree are not the split tree's. Chains of logical operators can be
// thousands deep, so the nodes to come are kept on an explicit stack.
class Recorder final : public RenderObserver {
 public:
  Recorder(const Expr* root, const OutBuffer& text, size_t maxSize, std::vector<SplitNode>& nodes)
      : text_(text), maxSize_(maxSize), nodes_(nodes) {
    pending_.push({root, false});
  }

  bool Begin(const Expr* e, size_t at) override {
    Pending next = pending_.pop();
    if (next.expr != e) Fatal("the split tree and the rendering disagree");
    bool split = isSplitNode(e, next.underComparison);
    nodes_.push_back({e, split, at, at});
    if (split) {
      const auto* be = static_cast<const BinaryOpExpr*>(e);
      bool comparison = binaryOpRow(be->Op).isComparison();
      pending_.push({be->Right, comparison});
      pending_.push({be->Left, comparison});
      open_.push(nodes_.size() - 1);
      return true;
    }
    // Inside a leaf, the nodes are not the split tree's.
    leaf_ = e;
    leafIndex_ = nodes_.size() - 1;
    return false;
  }

  void End(const Expr* e, size_t at) override {
    if (leaf_ != nullptr && leaf_ != e) Fatal("a leaf of the split tree ended out of turn");
    size_t i = leaf_ != nullptr ? leafIndex_ : open_.pop();
    leaf_ = nullptr;
    nodes_[i].end = at;
    tooLarge_ = tooLarge_ || at > maxSize_;
  }

  bool tooLarge() const { return tooLarge_ || text_.size() > maxSize_; }

 private:
  struct Pending {
    const Expr* expr;
    bool underComparison;
  };

  const OutBuffer& text_;
  size_t maxSize_;
  std::vector<SplitNode>& nodes_;
  ScratchStack<Pending> pending_;  // the nodes to come, next on top
  ScratchStack<size_t> open_;      // split nodes begun, not ended
  const Expr* leaf_ = nullptr;     // the leaf whose text is being written
  size_t leafIndex_ = 0;
  bool tooLarge_ = false;
};

}  // namespace

bool SplitAndRender(const Expr* root, size_t maxSize, OutBuffer* escaped,
                    std::vector<SplitNode>* nodes, std::string* scratch) {
  escaped->clear();
  nodes->clear();
  Recorder recorder(root, *escaped, maxSize, *nodes);
  AppendJsonEscapedString(root, *escaped, recorder, *scratch);
  return !recorder.tooLarge();
}

}  // namespace promsplit::promql
