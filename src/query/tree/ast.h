// The syntax tree: ten node kinds behind Expr and four supporting records.
//
// Nodes of one call live in that call's arena and are never destroyed one
// by one, so every node is trivially destructible: texts are string_views
// (into the query text or the arena), sequences are Spans.
//
// After WITH expansion some leaves are shared: number and duration nodes of
// the built-in templates (which live in a process-wide arena), and
// expanded selectors and strings bound to a template parameter, may stand
// at several places of one tree. Leaves are never written after they are
// built; later passes write only into container nodes that expansion has
// just built for that place.
#ifndef PROMSPLIT_QUERY_TREE_AST_H_
#define PROMSPLIT_QUERY_TREE_AST_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/arena.h"
#include "base/format.h"
#include "base/pointer_pair.h"
#include "base/span.h"
#include "query/tree/binary_op.h"

namespace promsplit {

enum class ExprKind : uint8_t {
  kBinaryOp,
  kAggrFunc,
  kFunc,
  kMetric,
  kRollup,
  kNumber,
  kString,
  kDuration,
  kParens,
  kWith,
};

struct Expr {
  explicit Expr(ExprKind k) : kind(k) {}
  const ExprKind kind;

  // Appends the canonical query text of this node.
  void AppendString(std::string& dst) const;
};

// A modifier: by/without, on/ignoring or group_left/group_right with its
// label list. Args is absent (hasArgs false) when the list was omitted or
// named no label.
struct ModifierExpr {
  std::string_view Op;
  Span<std::string_view> Args;
  bool hasArgs = false;
  bool plainArgs = false;  // every name of Args is written as it stands (see LabelFilter)

  bool empty() const { return Op.empty(); }
  void AppendString(std::string& dst) const;
};

// The empty modifier, shared by every node that has none.
inline const ModifierExpr kNoModifier{};

// A chain of thousands of operations is as many of these nodes, so they
// are kept small: the flags take two bytes beside the kind tag and the
// operator, and the two children are packed into 12 bytes (PointerPair),
// 16 bytes in all on 64-bit hosts.
struct alignas(alignof(void*)) BinaryOpExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::kBinaryOp;
  BinaryOpExpr() : Expr(ExprKind::kBinaryOp) {}
  BinaryOp Op = BinaryOp::kAdd;  // first, to sit beside the kind tag
  bool Bool = false;
  // The operation stood in parentheses. A direct parse keeps no node for
  // them, and the grammar must not reach into the operation when it
  // arranges the operators around it by priority.
  bool grouped : 1 = false;
  // Made as a ModifiedBinaryOpExpr, which holds the modifiers: most
  // operations have none, and a chain of thousands of them is as many
  // nodes.
  const bool modified : 1 = false;

  promsplit::Expr* Left() const { return static_cast<promsplit::Expr*>(children_.first()); }
  promsplit::Expr* Right() const { return static_cast<promsplit::Expr*>(children_.second()); }
  void SetLeft(promsplit::Expr* e) { children_.set_first(e); }
  void SetRight(promsplit::Expr* e) { children_.set_second(e); }

  const ModifierExpr& GroupModifier() const;
  const ModifierExpr& JoinModifier() const;

 protected:
  explicit BinaryOpExpr(bool modified) : Expr(ExprKind::kBinaryOp), modified(modified) {}

 private:
  PointerPair children_;
};

struct ModifiedBinaryOpExpr : BinaryOpExpr {
  ModifiedBinaryOpExpr() : BinaryOpExpr(true) {}
  const ModifierExpr* group = &kNoModifier;
  const ModifierExpr* join = &kNoModifier;
};

inline const ModifierExpr& BinaryOpExpr::GroupModifier() const {
  return modified ? *static_cast<const ModifiedBinaryOpExpr*>(this)->group : kNoModifier;
}
inline const ModifierExpr& BinaryOpExpr::JoinModifier() const {
  return modified ? *static_cast<const ModifiedBinaryOpExpr*>(this)->join : kNoModifier;
}

// A binary operation with the given modifiers, of the size they need.
inline BinaryOpExpr* NewBinaryOp(Arena& arena, const ModifierExpr* group = &kNoModifier,
                                 const ModifierExpr* join = &kNoModifier) {
  if (group->empty() && !group->hasArgs && join->empty() && !join->hasArgs) {
    return arena.New<BinaryOpExpr>();
  }
  auto* be = arena.New<ModifiedBinaryOpExpr>();
  be->group = group;
  be->join = join;
  return be;
}

struct AggrFuncExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::kAggrFunc;
  AggrFuncExpr() : Expr(ExprKind::kAggrFunc) {}
  int32_t Limit = 0;      // 0: none; first, to sit beside the kind tag
  std::string_view Name;  // lower case
  Span<promsplit::Expr*> Args;
  const ModifierExpr* Modifier = &kNoModifier;
};

struct FuncExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::kFunc;
  FuncExpr() : Expr(ExprKind::kFunc) {}
  bool KeepMetricNames = false;  // first, to sit beside the kind tag
  bool plainName = false;        // Name is written as it stands (see LabelFilter)
  std::string_view Name;         // empty for a parenthesised list of 0 or 2+ items
  Span<promsplit::Expr*> Args;
};

struct StringExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::kString;
  StringExpr() : Expr(ExprKind::kString) {}
  bool plain = false;  // S is written quoted as it stands (see LabelFilter)
  std::string_view S;
  // Before expansion: the string literals and template names, in order.
  Span<std::string_view> tokens;
};

// Selectors hold most of a query's nodes, so the sizes of their texts take
// 32 bits (a label filter takes 32 bytes). A text of 4 GiB or more is cut
// to its first 4 GiB - 1 bytes, which is still more than a document may
// hold: the query fails as too large all the same.
inline uint32_t ClampTextSize(size_t n) {
  return n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
}

struct LabelFilter {
  LabelFilter() = default;
  LabelFilter(std::string_view label, std::string_view value, bool isNegative, bool isRegexp)
      : IsNegative(isNegative), IsRegexp(isRegexp) {
    SetLabel(label);
    SetValue(value);
  }

  std::string_view Label() const { return {label_, labelSize_}; }
  std::string_view Value() const { return {value_, valueSize_}; }
  void SetLabel(std::string_view s) {
    label_ = s.data();
    labelSize_ = ClampTextSize(s.size());
  }
  void SetValue(std::string_view s) {
    value_ = s.data();
    valueSize_ = ClampTextSize(s.size());
  }

  bool IsNegative = false;
  bool IsRegexp = false;
  // What a direct parse knows from the tokens, so that rendering need not
  // look at the bytes again: the label is written as it stands; the value
  // is written quoted as it stands; the value is written as an identifier
  // as it stands. False tells nothing.
  bool plainLabel = false;
  bool plainQuotedValue = false;
  bool plainIdentValue = false;

  bool isMetricNameFilter() const { return Label() == "__name__" && !IsNegative && !IsRegexp; }

  // The same label, operator and value (what is known of them aside). The
  // sizes first: filters of one selector mostly differ there.
  bool Same(const LabelFilter& o) const {
    return labelSize_ == o.labelSize_ && valueSize_ == o.valueSize_ && IsNegative == o.IsNegative &&
           IsRegexp == o.IsRegexp && Label() == o.Label() && Value() == o.Value();
  }
  void AppendString(std::string& dst) const;

 private:
  const char* label_ = nullptr;
  const char* value_ = nullptr;
  uint32_t labelSize_ = 0;
  uint32_t valueSize_ = 0;
};

// A label filter as parsed. Value is null for a bare name inside the
// braces, which names a template of filters.
struct labelFilterExpr {
  std::string_view Label;
  StringExpr* Value = nullptr;
  bool IsRegexp = false;
  bool IsNegative = false;
  bool plainLabel = false;  // see LabelFilter
};

// The filters of a selector, by value. A selector that is nothing but a
// metric name (most are, and a chain of thousands of operations has as
// many) holds the name alone, and the list gives its __name__ filter.
class LabelFilterList {
 public:
  LabelFilterList(const LabelFilter* filters, size_t n) : filters_(filters), n_(n) {}
  static LabelFilterList OfName(std::string_view name, bool plain) {
    LabelFilterList l(nullptr, 1);
    l.name_ = name;
    l.plainName_ = plain;
    return l;
  }

  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  // The filters as they are held, read in place; null for a name alone.
  const LabelFilter* held() const { return filters_; }
  LabelFilter operator[](size_t i) const {
    if (filters_ != nullptr) return filters_[i];
    LabelFilter lf("__name__", name_, false, false);
    lf.plainLabel = true;
    lf.plainIdentValue = plainName_;
    return lf;
  }

  struct iterator {
    const LabelFilterList* list;
    size_t i;
    LabelFilter operator*() const { return (*list)[i]; }
    iterator& operator++() {
      ++i;
      return *this;
    }
    bool operator!=(const iterator& o) const { return i != o.i; }
  };
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, n_}; }

 private:
  const LabelFilter* filters_;
  size_t n_;
  std::string_view name_;
  bool plainName_ = false;
};

struct MetricExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::kMetric;
  MetricExpr() : Expr(ExprKind::kMetric) {}
  // Made as a parsedMetricExpr, which holds the filters as written, by a
  // parse for expansion; cleared when expansion resolves them in place.
  bool parsed = false;  // first, to sit beside the kind tag

  // The filters, after expansion.
  LabelFilterList LabelFilters() const {
    if (nameOnly_) return LabelFilterList::OfName({static_cast<const char*>(p_), n_}, plainName_);
    return {static_cast<const LabelFilter*>(p_), n_};
  }
  // lfs must outlive the node.
  void SetLabelFilters(Span<LabelFilter> lfs) {
    if (lfs.size == 1 && lfs[0].isMetricNameFilter()) {
      SetMetricName(lfs[0].Value(), lfs[0].plainIdentValue);
      return;
    }
    // 2^32 filters would take 160 GiB of arena and 16 GiB of query.
    if (lfs.size > UINT32_MAX) Fatal("a selector with more than 2^32 label filters");
    nameOnly_ = false;
    p_ = lfs.data;
    n_ = static_cast<uint32_t>(lfs.size);
  }

  // The selector that is nothing but the metric name; plain when the name
  // is written as an identifier as it stands. Its size is cut as a label
  // filter's value is.
  void SetMetricName(std::string_view name, bool plain) {
    nameOnly_ = true;
    plainName_ = plain;
    p_ = name.data();
    n_ = ClampTextSize(name.size());
  }

  // The selector of name alone. Whether the name is plain follows from
  // its bytes, so a node made for one spelling serves every other.
  bool IsNameOnly(std::string_view name) const {
    return nameOnly_ && n_ == name.size() &&
           std::string_view(static_cast<const char*>(p_), n_) == name;
  }

  bool isUnexpanded() const;

  bool hasNonEmptyMetricGroup() const {
    return nameOnly_ || (n_ > 0 && static_cast<const LabelFilter*>(p_)->isMetricNameFilter());
  }
  bool isOnlyMetricGroup() const { return nameOnly_ || (n_ == 1 && hasNonEmptyMetricGroup()); }

 private:
  bool nameOnly_ = false;
  bool plainName_ = false;
  uint32_t n_ = 0;           // filters, or the name's bytes when nameOnly_
  const void* p_ = nullptr;  // the filters, or the name
};

// A selector as a parse for expansion gives it: the filters as written. A
// metric name written before the braces is the first of them, a __name__
// filter; it is kept apart (metricName) because most selectors are nothing
// but a name.
struct parsedMetricExpr : MetricExpr {
  parsedMetricExpr() { parsed = true; }
  bool hasMetricName = false;
  Span<labelFilterExpr*> labelFilters;
  std::string_view metricName;
};

inline bool MetricExpr::isUnexpanded() const {
  if (!parsed) return false;
  const auto* p = static_cast<const parsedMetricExpr*>(this);
  return p->hasMetricName || !p->labelFilters.empty();
}

struct DurationExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::kDuration;
  DurationExpr() : Expr(ExprKind::kDuration) {}
  std::string_view s;  // as written, with "-" in front when negated
};

struct RollupExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::kRollup;
  RollupExpr() : promsplit::Expr(ExprKind::kRollup) {}
  bool InheritStep = false;  // first, to sit beside the kind tag
  promsplit::Expr* Expr = nullptr;
  const DurationExpr* Window = nullptr;
  const DurationExpr* Offset = nullptr;
  const DurationExpr* Step = nullptr;
  promsplit::Expr* At = nullptr;
};

struct NumberExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::kNumber;
  NumberExpr() : Expr(ExprKind::kNumber) {}
  explicit NumberExpr(double n) : Expr(ExprKind::kNumber), N(n) {}
  double N = 0;
};

struct parensExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::kParens;
  parensExpr() : Expr(ExprKind::kParens) {}
  Span<promsplit::Expr*> Items;
};

struct withArgExpr {
  std::string_view Name;
  Span<std::string_view> Args;
  promsplit::Expr* Expr = nullptr;

  void AppendString(std::string& dst) const;
};

struct withExpr : Expr {
  static constexpr ExprKind kKind = ExprKind::kWith;
  withExpr() : promsplit::Expr(ExprKind::kWith) {}
  Span<withArgExpr*> Was;
  promsplit::Expr* Expr = nullptr;
};

// The sizes that a call's memory rests on (on 64-bit targets): the field
// declared first beside the kind tag takes no room of its own, an
// operation holds its children packed and, without modifiers, no modifier,
// a label filter's sizes take 32 bits, and a selector that is only a
// metric name holds the name alone.
#if PROMSPLIT_PACKED_POINTERS
static_assert(sizeof(BinaryOpExpr) == 16 && sizeof(ModifiedBinaryOpExpr) == 32);
#elif UINTPTR_MAX == UINT32_MAX
static_assert(sizeof(BinaryOpExpr) == 12);
#endif
#if UINTPTR_MAX == UINT64_MAX
static_assert(sizeof(LabelFilter) == 32 && sizeof(MetricExpr) == 16);
static_assert(sizeof(NumberExpr) == 16 && sizeof(DurationExpr) == 24 && sizeof(parensExpr) == 24);
static_assert(sizeof(FuncExpr) == 40 && sizeof(StringExpr) == 40);
static_assert(sizeof(AggrFuncExpr) == 48 && sizeof(RollupExpr) == 48);
#endif

// Checked downcasts by kind.
template <class T>
bool Is(const Expr* e) {
  return e != nullptr && e->kind == T::kKind;
}
template <class T>
T* As(Expr* e) {
  return Is<T>(e) ? static_cast<T*>(e) : nullptr;
}
template <class T>
const T* As(const Expr* e) {
  return Is<T>(e) ? static_cast<const T*>(e) : nullptr;
}

// The canonical text of a node as a new string (for messages and tests).
std::string ToString(const Expr* e);

}  // namespace promsplit

#endif  // PROMSPLIT_QUERY_TREE_AST_H_
