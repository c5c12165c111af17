#include "query/tree/origins.h"

#include <algorithm>

#include "base/scratch_stack.h"
#include "query/tree/ast.h"

namespace promsplit {

void Origins::Reset(std::string_view query) {
  query_ = query;
  if (++generation_ == 0) {
    // After 2^32 calls every slot could look current: wipe them once.
    for (Slot& s : slots_) s.generation = 0;
    generation_ = 1;
  }
  used_ = 0;
  checkCount_ = checksPlaced_ = 0;
  hasError_ = false;
  hasUse = placeless = false;
}

void Origins::trim() {
  if (slots_.size() > kKeep) {
    std::vector<Slot>().swap(slots_);
    used_ = 0;
  }
  if (checks_.size() > kKeep) std::vector<SourceSpan>().swap(checks_);
}

Origins::Slot* Origins::find(const void* key) const {
  if (slots_.empty()) return nullptr;
  size_t mask = slots_.size() - 1;
  for (size_t h = Hash(key) & mask;; h = (h + 1) & mask) {
    const Slot& s = slots_[h];
    if (s.generation != generation_) return nullptr;
    if (s.key == key) return const_cast<Slot*>(&s);
  }
}

Origins::Slot& Origins::insert(const void* key, bool* added) {
  if ((used_ + 1) * 2 > slots_.size()) grow();
  size_t mask = slots_.size() - 1;
  for (size_t h = Hash(key) & mask;; h = (h + 1) & mask) {
    Slot& s = slots_[h];
    if (s.generation != generation_) {
      s.key = key;
      s.generation = generation_;
      ++used_;
      if (added != nullptr) *added = true;
      return s;
    }
    if (s.key == key) {
      if (added != nullptr) *added = false;
      return s;
    }
  }
}

void Origins::grow() {
  std::vector<Slot> old;
  old.swap(slots_);
  slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{nullptr, 0, {}, {}});
  // The new slots' generation 0 is never a current one (see Reset).
  uint32_t current = generation_;
  used_ = 0;
  for (const Slot& s : old) {
    if (s.generation != current) continue;
    Slot& n = insert(s.key);
    n.own = s.own;
    n.outer = s.outer;
  }
}

void Origins::operand(const void* node, SourceSpan span) {
  bool added = false;
  Slot& s = insert(node, &added);
  // A node already placed keeps its own place: the span is where it
  // stands as an operand, parentheses and all.
  if (added) s.own = span;
  s.outer = span;
}

void Origins::Set(const void* node, SourceSpan span) {
  Slot& s = insert(node);
  s.own = s.outer = span;
}

void Origins::Inherit(const void* made, const void* from) {
  SourceSpan span;
  if (Find(from, &span)) Set(made, span);
}

bool Origins::Find(const void* node, SourceSpan* span) const {
  const Slot* s = find(node);
  if (s == nullptr) return false;
  *span = s->own;
  return true;
}

bool Origins::findOuter(const void* node, SourceSpan* span) const {
  const Slot* s = find(node);
  if (s == nullptr) return false;
  *span = s->outer;
  return true;
}

// The chain's operations are the binary operations under root that have no
// place yet (every operand has one, a unary minus included). Post-order
// with an explicit stack: a chain may be thousands deep.
void Origins::Chain(Expr* root) {
  auto pending = [this](const Expr* e) { return Is<BinaryOpExpr>(e) && find(e) == nullptr; };
  if (!pending(root)) return;
  ScratchStack<const BinaryOpExpr*> stack;
  stack.push(static_cast<const BinaryOpExpr*>(root));
  while (!stack.empty()) {
    const BinaryOpExpr* be = stack.back();
    if (pending(be->Left())) {
      stack.push(static_cast<const BinaryOpExpr*>(be->Left()));
      continue;
    }
    if (pending(be->Right())) {
      stack.push(static_cast<const BinaryOpExpr*>(be->Right()));
      continue;
    }
    stack.pop();
    // Both operands have places; should one lack it, the other's stands
    // in, so that the operation is done with all the same.
    SourceSpan left, right;
    bool hasLeft = findOuter(be->Left(), &left), hasRight = findOuter(be->Right(), &right);
    if (!hasLeft) left = right;
    if (!hasRight) right = left;
    Set(be, {left.begin, right.end});
  }
}

namespace {
constexpr SourceSpan kNoCheckPlace{SIZE_MAX, SIZE_MAX};
}  // namespace

void Origins::placeChecks(size_t first, size_t end, SourceSpan span) {
  // The table is kept from call to call, its entries told afresh.
  if (checks_.size() < end) checks_.resize(std::max(end, 2 * checks_.size()));
  for (; checkCount_ < end; ++checkCount_) checks_[checkCount_] = kNoCheckPlace;
  for (size_t i = std::max(first, checksPlaced_); i < end; ++i) {
    if (checks_[i] == kNoCheckPlace) checks_[i] = span;
  }
  if (first <= checksPlaced_) checksPlaced_ = std::max(checksPlaced_, end);
}

bool Origins::FindCheckPlace(size_t i, SourceSpan* span) const {
  if (i >= checkCount_ || checks_[i] == kNoCheckPlace) return false;
  *span = checks_[i];
  return true;
}

}  // namespace promsplit
