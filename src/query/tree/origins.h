// Where the nodes of a parse come from in the query text.
//
// The parse tells an Origins, when it is given one (ParseEnv::origins),
// the place of every node it makes that can stand in the final tree. When
// it is given none, the grammar pays one well-predicted test of a null
// pointer per operand and nothing else; the passes after it test the same
// pointer only where they make a node. The whole hook is these places:
//
//   parser::parseSingleExpr   every operand: [its first token, its last]
//   parser::parseExpr         each binary operation of a chain, from its
//                             operands' places, once the chain is complete
//   parser::parseMetricExpr   each label filter (a place for errors)
//   Parse                     the place of a failing deferred check
//   Expander                  template uses; nodes a template makes
//   removeParensExpr, simplifyConstants, the Expander's joining of strings
//                             a node made in place of others takes the
//                             place of what it replaces
//
// A node's place is its own text without the parentheses around it: for
// "(a or b) and c" the "or" spans "a or b" and the "and" the whole text.
// Every node a template use makes (the result of the use and everything
// inside it, arguments placed by the template included) spans the use
// where the query's body writes it: in "with (f(m) = rate(m[5m])) f(x)"
// the call rate(x[5m]) spans "f(x)". A template used inside another
// template's body counts as part of the outer use.
#ifndef PROMSPLIT_QUERY_TREE_ORIGINS_H_
#define PROMSPLIT_QUERY_TREE_ORIGINS_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace promsplit {

struct Expr;

// Byte offsets [begin, end) into the query.
struct SourceSpan {
  size_t begin = 0;
  size_t end = 0;
  bool operator==(const SourceSpan&) const = default;
};

class Origins {
 public:
  // Forgets everything and starts on a new query.
  void Reset(std::string_view query);
  // Drops what one large call grew, keeps what a typical call needs.
  void Trim() {
    if (slots_.size() > kKeep || checks_.size() > kKeep) trim();
  }

  std::string_view query() const { return query_; }

  // The grammar read node as [begin, end) (pointers into the query). The
  // first place told is the node's own; a later one (the same node
  // returned from within parentheses or after a unary plus) is where it
  // stands as an operand, parentheses included.
  void Operand(const void* node, const char* begin, const char* end) {
    SourceSpan span = SpanOf(begin, end);
    // Most operands are new, and the first slot they look at is free.
    if ((used_ + 1) * 2 <= slots_.size()) {
      Slot& s = slots_[Hash(node) & (slots_.size() - 1)];
      if (s.generation != generation_) {
        s.key = node;
        s.generation = generation_;
        s.own = s.outer = span;
        ++used_;
        return;
      }
    }
    operand(node, span);
  }
  // The binary operations of the chain whose root is root (those with no
  // place yet) span from their left operand's place to their right's.
  void Chain(Expr* root);

  // Sets a node's place, replacing what it had.
  void Set(const void* node, SourceSpan span);
  // made stands where from stood and takes its place (if from has one).
  void Inherit(const void* made, const void* from);

  // The node's own place; false when it has none.
  bool Find(const void* node, SourceSpan* span) const;

  // The deferred checks [first, end) of a direct parse (see DeferredCheck)
  // that have no place yet take span: the innermost construct that holds
  // them places them.
  void PlaceChecks(size_t first, size_t end, SourceSpan span) {
    // Most operands hold no check that is not placed already.
    if (end <= std::max(first, checksPlaced_)) return;
    // Most checks are placed as they are told, all those before placed.
    if (first == checksPlaced_ && first == checkCount_ && end <= checks_.size()) {
      for (size_t i = first; i < end; ++i) checks_[i] = span;
      checkCount_ = checksPlaced_ = end;
      return;
    }
    placeChecks(first, end, span);
  }
  // The place of deferred check i.
  bool FindCheckPlace(size_t i, SourceSpan* span) const;

  // The place of the error that ended the parse, the innermost construct
  // that has one: the first told wins.
  void ErrorPlace(SourceSpan span) {
    if (!hasError_) errorPlace_ = span, hasError_ = true;
  }
  bool FindErrorPlace(SourceSpan* span) const {
    if (hasError_) *span = errorPlace_;
    return hasError_;
  }

  // WITH expansion's own: the place of the template use in the query's
  // body being expanded (when it has one), and whether the error is one of
  // the limits, which no construct is the place of.
  SourceSpan use;
  bool hasUse = false;
  bool placeless = false;

  SourceSpan SpanOf(const char* begin, const char* end) const {
    return {static_cast<size_t>(begin - query_.data()), static_cast<size_t>(end - query_.data())};
  }

 private:
  struct Slot {
    const void* key;
    uint32_t generation;  // the slot is in use when it is the current one
    SourceSpan own;
    SourceSpan outer;
  };
  // Nodes are 8-byte aligned, so a pointer's three low bits are always 0:
  // dropped, or every probe would start at one slot in eight. Nodes of one
  // call lie close together in its arena, so the bits above tell them apart.
  static size_t Hash(const void* key) {
    return static_cast<size_t>(reinterpret_cast<uintptr_t>(key) >> 3);
  }
  static constexpr size_t kKeep = 4096;
  void trim();
  [[gnu::noinline]] void operand(const void* node, SourceSpan span);
  Slot* find(const void* key) const;
  // The key's slot, made when it has none (*added says which, if asked).
  Slot& insert(const void* key, bool* added = nullptr);
  [[gnu::noinline]] void grow();
  [[gnu::noinline]] void placeChecks(size_t first, size_t end, SourceSpan span);
  // The place a node stands at as an operand.
  bool findOuter(const void* node, SourceSpan* span) const;

  std::string_view query_;
  // Open addressing by pointer; cleared by a new generation, so a thread's
  // table is reused from call to call without being wiped.
  std::vector<Slot> slots_;
  size_t used_ = 0;
  uint32_t generation_ = 0;
  // The first checkCount_ are this call's: kNoCheckPlace where none was
  // told.
  std::vector<SourceSpan> checks_;
  size_t checkCount_ = 0;
  // Every check before it has a place: an operand holding checks that its
  // inner operands placed skips them without a look.
  size_t checksPlaced_ = 0;
  SourceSpan errorPlace_;
  bool hasError_ = false;
};

}  // namespace promsplit

#endif  // PROMSPLIT_QUERY_TREE_ORIGINS_H_
