#include "promql/promql.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include "base/format.h"
#include "base/json.h"
#include "base/scratch_stack.h"
#include "query/rendering/render.h"

namespace promsplit::promql {
namespace {

// Expr2Json: seven members per node, always in the same order. Everything
// of a leaf but its code is the same in every leaf; a split node's members
// before its left child and between its children are the same in every
// split node.
constexpr std::string_view kLeafHead =
    R"({"is_binary_op":false,"left":null,"right":null,"op":"",)"
    R"("group_modifier":{"op":"","args":null},"join_modifier":{"op":"","args":null},"code":")";
constexpr std::string_view kSplitHead = R"({"is_binary_op":true,"left":)";
constexpr std::string_view kRight = R"(,"right":)";
constexpr std::string_view kCodeEnd = "\"}";
constexpr std::string_view kNoModifierJson = R"({"op":"","args":null})";

bool NoModifier(const ModifierExpr& m) {
  return m.empty() && !m.hasArgs;
}

void WriteModifier(const ModifierExpr& m, OutBuffer& out, std::string& scratch) {
  if (NoModifier(m)) {
    out += kNoModifierJson;
    return;
  }
  scratch.clear();
  scratch += "{\"op\":";
  AppendJsonString(scratch, m.Op);
  scratch += ",\"args\":";
  if (!m.hasArgs) {
    scratch += "null}";
  } else {
    scratch += "[";
    for (size_t i = 0; i < m.Args.size; ++i) {
      if (i > 0) scratch += ",";
      AppendJsonString(scratch, m.Args[i]);
    }
    scratch += "]}";
  }
  out += scratch;
}

// A split node's members after its right child, up to its code: the
// operator's, then the modifiers'.
constexpr std::string_view kOpMember = ",\"op\":\"";
constexpr std::string_view kGroupMember = "\",\"group_modifier\":";
constexpr std::string_view kJoinMember = ",\"join_modifier\":";
constexpr std::string_view kCodeMember = ",\"code\":\"";
// What follows the operator of a split node without modifiers, as most
// are: one piece.
constexpr std::string_view kNoModifiersTail =
    R"(","group_modifier":{"op":"","args":null},"join_modifier":{"op":"","args":null},"code":")";

constexpr bool Concatenates(std::string_view whole, std::initializer_list<std::string_view> parts) {
  for (std::string_view part : parts) {
    if (!whole.starts_with(part)) return false;
    whole.remove_prefix(part.size());
  }
  return whole.empty();
}
static_assert(Concatenates(kNoModifiersTail, {kGroupMember, kNoModifierJson, kJoinMember,
                                              kNoModifierJson, kCodeMember}));

void WriteTail(const BinaryOpExpr* be, OutBuffer& out, std::string& scratch) {
  std::string_view op = binaryOpRow(be->Op).jsonName;
  const ModifierExpr& group = be->GroupModifier();
  const ModifierExpr& join = be->JoinModifier();
  if (NoModifier(group) && NoModifier(join)) {
    char* p = out.Room(kOpMember.size() + op.size() + kNoModifiersTail.size());
    std::memcpy(p, kOpMember.data(), kOpMember.size());
    p += kOpMember.size();
    CopyBytes(p, op.data(), op.size());
    p += op.size();
    std::memcpy(p, kNoModifiersTail.data(), kNoModifiersTail.size());
    out.Commit(p + kNoModifiersTail.size());
    return;
  }
  out += kOpMember;
  out += op;
  out += kGroupMember;
  WriteModifier(group, out, scratch);
  out += kJoinMember;
  WriteModifier(join, out, scratch);
  out += kCodeMember;
}

// A split node's code holds its operands' codes, an operand that is an
// operation in parentheses.
uint64_t Parentheses(const SplitNode& n) {
  return Is<BinaryOpExpr>(n.expr) ? 2 : 0;
}

// The document of an N-term chain of "or" grows with N^2, so its size is
// worked out before it is spread.
Status TooLarge(Arena& arena, size_t maxSize) {
  return Errorf(arena, "the split tree is too large: its JSON document would exceed %d bytes",
                {maxSize});
}

}  // namespace

Status Document::LayOut(const Expr* root, Arena& arena, size_t maxSize, size_t querySize) {
  root_ = root;
  size_ = 0;
  nodes_.clear();
  laid_.clear();
  order_.clear();
  block_.clear();
  // A document is mostly a little under three times as long as its query.
  block_.Reserve(3 * querySize + 256);
  // Sizes count in 64 bits on every target: where size_t has 32
  // (WebAssembly), an oversized document would wrap around and pass for
  // small.
  if (!isSplitNode(root, false)) {
    // A leaf alone, as most queries are: its code is rendered in its place,
    // after room for the head, which is written where the document goes.
    nodes_.push_back({root, false, 1});
    block_.Extend(kLeafHead.size());
    AppendJsonEscapedString(root, block_, scratch_);
    uint64_t total = block_.size() + kCodeEnd.size();
    if (total >= maxSize) return TooLarge(arena, maxSize);
    size_ = static_cast<size_t>(total);
    return Status();
  }
  const auto* be = static_cast<const BinaryOpExpr*>(root);
  bool comparison = binaryOpRow(be->Op).isComparison();
  uint64_t total =
      !walkAlways_ && !isSplitNode(be->Left(), comparison) && !isSplitNode(be->Right(), comparison)
          ? LayOutPair(be, maxSize)
          : LayOutPieces(root, maxSize);
  if (total >= maxSize) return TooLarge(arena, maxSize);
  size_ = static_cast<size_t>(total);
  // Where each node's part of the document begins, parents first.
  for (size_t i = 0; i < nodes_.size(); ++i) {
    if (!nodes_[i].isSplit) continue;
    Laid& l = laid_[i];
    laid_[i + 1].at = l.at + kSplitHead.size();
    laid_[l.right].at = laid_[i + 1].at + laid_[i + 1].document + kRight.size();
  }
  return Status();
}

// The split tree is walked in pre-order with an explicit stack (chains of
// logical operators can be thousands deep), and its pieces rendered in the
// order of the document: a leaf's code where the leaf comes, a split
// node's tail and operator once its right child is done.
uint64_t Document::LayOutPieces(const Expr* root, size_t maxSize) {
  struct Pending {
    const Expr* expr;
    size_t rightOf;  // the split node whose right child it is, or kNone
    bool underComparison;
  };
  constexpr size_t kNone = ~size_t{0};
  ScratchStack<Pending> pending;  // the nodes to come, next on top
  ScratchStack<size_t> open;      // split nodes not yet done
  pending.push({root, kNone, false});
  while (!pending.empty()) {
    Pending next = pending.pop();
    size_t i = nodes_.size();
    bool split = isSplitNode(next.expr, next.underComparison);
    nodes_.push_back({next.expr, split, i + 1});
    laid_.emplace_back();
    // The left sibling's subtree ends here.
    if (next.rightOf != kNone) laid_[next.rightOf].right = i;
    if (split) {
      const auto* be = static_cast<const BinaryOpExpr*>(next.expr);
      bool comparison = binaryOpRow(be->Op).isComparison();
      pending.push({be->Right(), i, comparison});
      pending.push({be->Left(), kNone, comparison});
      open.push(i);
      continue;
    }
    RenderLeaf(i);
    // The split nodes whose right child this leaf ends.
    while (!open.empty() && laid_[open.back()].right != 0) RenderSplit(open.pop());
    // The pieces are part of the document: more is already too much.
    if (block_.size() >= maxSize) return block_.size();
  }
  return laid_[0].document;
}

// The split tree of one split node and two leaves, as most are (a
// comparison, or a logical operation, of two leaves): what the walk lays
// out for it, without the walk.
uint64_t Document::LayOutPair(const BinaryOpExpr* be, size_t maxSize) {
  nodes_.assign({{be, true, 1}, {be->Left(), false, 2}, {be->Right(), false, 3}});
  laid_.resize(3);
  laid_[0].right = 2;
  RenderLeaf(1);
  if (block_.size() >= maxSize) return block_.size();
  RenderLeaf(2);
  RenderSplit(0);
  if (block_.size() >= maxSize) return block_.size();
  return laid_[0].document;
}

[[gnu::noinline]] void Document::RenderLeaf(size_t i) {
  Laid& l = laid_[i];
  order_.push_back(i);
  l.piece = block_.size();
  AppendJsonEscapedString(nodes_[i].expr, block_, scratch_);
  l.code = block_.size() - l.piece;
  l.document = kLeafHead.size() + l.code + kCodeEnd.size();
}

[[gnu::noinline]] void Document::RenderSplit(size_t s) {
  Laid& t = laid_[s];
  const auto* be = static_cast<const BinaryOpExpr*>(nodes_[s].expr);
  nodes_[s].end = nodes_.size();
  order_.push_back(s);
  t.piece = block_.size();
  WriteTail(be, block_, scratch_);
  t.tail = block_.size() - t.piece;
  AppendJsonEscapedOperator(be, block_, scratch_);
  t.op = block_.size() - t.piece - t.tail;
  const Laid& left = laid_[s + 1];
  const Laid& right = laid_[t.right];
  t.code =
      left.code + Parentheses(nodes_[s + 1]) + t.op + right.code + Parentheses(nodes_[t.right]);
  t.document = kSplitHead.size() + left.document + kRight.size() + right.document + t.tail +
               t.code + kCodeEnd.size();
}

void Document::Spread(char* dst, const char* src) const {
  auto put = [dst](size_t at, std::string_view s) { CopyBytes(dst + at, s.data(), s.size()); };
  if (nodes_.size() == 1) {
    SpreadLeaf(dst, src);
    return;
  }
  if (nodes_.size() == 3 && dst != src && !walkAlways_) {
    SpreadPair(dst, src);
    return;
  }
  // Where a node's code begins.
  auto codeAt = [this](size_t i) -> size_t {
    const Laid& l = laid_[i];
    if (!nodes_[i].isSplit) return static_cast<size_t>(l.at + kLeafHead.size());
    return static_cast<size_t>(l.at + l.document - kCodeEnd.size() - l.code);
  };
  // The pieces, from the last to the first: in place, each goes to a place
  // at or after where it was rendered, which is past every piece before it.
  for (size_t k = order_.size(); k-- > 0;) {
    size_t i = order_[k];
    const Laid& l = laid_[i];
    size_t code = codeAt(i);
    if (!nodes_[i].isSplit) {
      std::memmove(dst + code, src + l.piece, l.code);
      continue;
    }
    size_t op = code + static_cast<size_t>(laid_[i + 1].code + Parentheses(nodes_[i + 1]));
    std::memmove(dst + op, src + l.piece + l.tail, l.op);
    std::memmove(dst + code - l.tail, src + l.piece, l.tail);
  }
  // The fixed parts around them, and the split nodes' codes, children
  // first: a code is made of its children's, already in place.
  for (size_t i = nodes_.size(); i-- > 0;) {
    const Laid& l = laid_[i];
    size_t at = static_cast<size_t>(l.at);
    size_t code = codeAt(i);
    if (!nodes_[i].isSplit) {
      put(at, kLeafHead);
      put(code + l.code, kCodeEnd);
      continue;
    }
    put(at, kSplitHead);
    put(static_cast<size_t>(laid_[i + 1].at + laid_[i + 1].document), kRight);
    char* c = dst + code;
    for (size_t child : {i + 1, l.right}) {
      bool parens = Parentheses(nodes_[child]) != 0;
      if (parens) *c++ = '(';
      size_t size = static_cast<size_t>(laid_[child].code);
      std::memcpy(c, dst + codeAt(child), size);
      c += size;
      if (parens) *c++ = ')';
      if (child == i + 1) c += l.op;
    }
    put(static_cast<size_t>(c - dst), kCodeEnd);
  }
}

// The leaf's code is in its place already, after room for its head.
void Document::SpreadLeaf(char* dst, const char* src) const {
  if (dst != src) {
    std::memcpy(dst + kLeafHead.size(), src + kLeafHead.size(),
                size_ - kLeafHead.size() - kCodeEnd.size());
  }
  CopyBytes(dst, kLeafHead.data(), kLeafHead.size());
  CopyBytes(dst + size_ - kCodeEnd.size(), kCodeEnd.data(), kCodeEnd.size());
}

// Spread of a split node and its two leaves into a block of its own: the
// document written from its start to its end.
void Document::SpreadPair(char* dst, const char* src) const {
  const Laid& root = laid_[0];
  const Laid* leaves[2] = {&laid_[1], &laid_[2]};
  char* p = dst;
  auto put = [&p](std::string_view s) {
    CopyBytes(p, s.data(), s.size());
    p += s.size();
  };
  auto copy = [&p, src](size_t from, uint64_t size) {
    std::memcpy(p, src + from, static_cast<size_t>(size));
    p += size;
  };
  put(kSplitHead);
  for (int k = 0; k < 2; ++k) {
    if (k == 1) put(kRight);
    put(kLeafHead);
    copy(leaves[k]->piece, leaves[k]->code);
    put(kCodeEnd);
  }
  copy(root.piece, root.tail);
  for (int k = 0; k < 2; ++k) {
    bool parens = Parentheses(nodes_[1 + k]) != 0;
    if (parens) *p++ = '(';
    copy(leaves[k]->piece, leaves[k]->code);
    if (parens) *p++ = ')';
    if (k == 0) copy(root.piece + root.tail, root.op);
  }
  put(kCodeEnd);
}

void Document::Write(char* out) const {
  Spread(out, block_.data());
}

char* Document::Take() {
  char* p;
  if (size_ < kKeptBlock) {
    // A small document is copied out, and the block kept for the next; a
    // leaf's, as most are, without the look at the tree's shape.
    p = static_cast<char*>(std::malloc(size_ + 1));
    if (p == nullptr) throw std::bad_alloc();
    if (nodes_.size() == 1) {
      SpreadLeaf(p, block_.data());
    } else {
      Spread(p, block_.data());
    }
  } else {
    // A large one is spread in place, and its block handed out.
    p = block_.Resize(size_ + 1);
    Spread(p, p);
    block_.Release();
  }
  p[size_] = '\0';
  size_ = 0;
  return p;
}

void Document::Shrink() {
  block_.Trim(kKeptBuffer);
  if (scratch_.capacity() > kKeptScratch) std::string().swap(scratch_);
  if (nodes_.capacity() > kKeptNodes) std::vector<SplitNode>().swap(nodes_);
  if (laid_.capacity() > kKeptNodes) std::vector<Laid>().swap(laid_);
  if (order_.capacity() > kKeptNodes) std::vector<size_t>().swap(order_);
}

Status SplitBinaryOp(std::string_view code, Arena& arena, const ParseEnv& env, Document* doc,
                     size_t* stopOffset) {
  PS_ASSIGN_OR_RETURN(Expr * e, Parse(code, arena, env, stopOffset));
  return doc->LayOut(e, arena, kMaxDocumentSize, code.size());
}

}  // namespace promsplit::promql
