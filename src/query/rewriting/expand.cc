#include "query/rewriting/expand.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

#include "base/format.h"
#include "base/json.h"
#include "base/number_format.h"
#include "base/scratch_stack.h"
#include "base/seen_set.h"
#include "query/regexps/regexp_check.h"
#include "query/rendering/render.h"
#include "query/rewriting/simplify.h"
#include "query/scanning/string_literal.h"
#include "query/tree/binary_op.h"
#include "query/tree/dedupe.h"

namespace promsplit {
namespace {

// A selector whose only filter is the metric name.
MetricExpr* newMetricExpr(std::string_view name, Arena& arena) {
  auto* lf = arena.New<LabelFilter>();
  *lf = LabelFilter("__name__", name, false, false);
  auto* me = arena.New<MetricExpr>();
  me->SetLabelFilters({lf, 1});
  return me;
}

// Template lists are chains of frames, outermost first: the built-in
// templates, each enclosing WITH block, the parameter bindings of each
// template being applied. A Scope sees the first `count` entries of its
// frame and everything its frame sees. Frames are never changed, so taking
// "the entries before a template" is a Scope, not a copy.
struct ScopeFrame;

struct Scope {
  const ScopeFrame* frame = nullptr;
  size_t count = 0;
};

struct ScopeFrame {
  Scope parent;
  Span<withArgExpr*> entries;
  // For long frames: open addressing over entry indexes, by name. Names
  // within one frame are distinct (blocks and parameter lists reject
  // repeats), so one slot per name is enough.
  Span<uint32_t> index;
};

constexpr size_t kIndexedFrame = 8;
constexpr uint32_t kEmptySlot = UINT32_MAX;

size_t NameHash(std::string_view s) {
  return std::hash<std::string_view>{}(s);
}

struct Found {
  const ScopeFrame* frame = nullptr;
  size_t at = 0;
  const withArgExpr* wa() const { return frame->entries[at]; }
  explicit operator bool() const { return frame != nullptr; }
};

// getWithArgExpr: the last visible entry named name.
Found getWithArgExpr(Scope was, std::string_view name) {
  for (Scope s = was; s.frame != nullptr; s = s.frame->parent) {
    const ScopeFrame& f = *s.frame;
    if (f.index.empty()) {
      for (size_t i = s.count; i-- > 0;) {
        if (f.entries[i]->Name == name) return {s.frame, i};
      }
      continue;
    }
    size_t mask = f.index.size - 1;
    for (size_t h = NameHash(name) & mask;; h = (h + 1) & mask) {
      uint32_t i = f.index[h];
      if (i == kEmptySlot) break;
      if (f.entries[i]->Name == name) {
        if (i < s.count) return {s.frame, i};
        break;
      }
    }
  }
  return {};
}

const ScopeFrame* NewFrame(Scope parent, Span<withArgExpr*> entries, Arena& arena) {
  auto* f = arena.New<ScopeFrame>();
  f->parent = parent;
  f->entries = entries;
  if (entries.size > kIndexedFrame) {
    size_t slots = 16;
    while (slots < entries.size * 2) slots *= 2;
    uint32_t* index = arena.NewArray<uint32_t>(slots);
    for (size_t i = 0; i < slots; ++i) index[i] = kEmptySlot;
    for (size_t i = 0; i < entries.size; ++i) {
      size_t h = NameHash(entries[i]->Name) & (slots - 1);
      while (index[h] != kEmptySlot) h = (h + 1) & (slots - 1);
      index[h] = static_cast<uint32_t>(i);
    }
    f->index = {index, slots};
  }
  return f;
}

// Where a node being expanded will stand in the split tree: under how many
// split nodes, and whether it may become one itself. Its text appears in
// the code of each of those and in its own leaf's or node's.
struct Place {
  size_t splitDepth = 0;
  bool splittable = true;

  size_t copies() const { return splitDepth + 1; }
  // The place of an operand of a node standing here.
  Place Operand(const Expr* parent) const {
    const auto* be = As<BinaryOpExpr>(parent);
    if (!splittable || be == nullptr) return {splitDepth, false};
    const BinaryOpInfo& op = binaryOpRow(be->Op);
    if (op.isLogicalSet()) return {splitDepth + 1, true};
    if (op.isComparison()) return {splitDepth + 1, false};
    return {splitDepth, false};
  }
};

class Expander {
 public:
  Expander(Arena& arena, const ExpandEnv& env, size_t queryLength)
      : arena_(arena),
        env_(env),
        nodeLimit_(kMaxExpansionNodes + kExpansionNodesPerQueryByte * queryLength),
        textLimit_(kMaxTemplateDocumentBytes + kTemplateDocumentBytesPerQueryByte * queryLength),
        regexps_(RegexpSource{env.front, env.regexps, env.engineRegexps}, queryLength, arena),
        origins_(env.origins) {}

  Result<Expr*> expandWithExpr(Scope was, Expr* e);

 private:
  Result<Expr*> expandNode(Scope was, Expr* e);
  [[gnu::noinline]] Result<Expr*> expandBinaryOp(Scope was, BinaryOpExpr* be);
  [[gnu::noinline]] Result<Expr*> expandFunc(Scope was, FuncExpr* fe);
  [[gnu::noinline]] Result<Expr*> expandAggrFunc(Scope was, AggrFuncExpr* ae);
  [[gnu::noinline]] Result<Expr*> expandString(Scope was, StringExpr* se);
  [[gnu::noinline]] Result<Expr*> expandRollup(Scope was, RollupExpr* re);
  [[gnu::noinline]] Result<Expr*> expandMetric(Scope was, MetricExpr* me);
  Result<Span<Expr*>> expandWithArgs(Scope was, Span<Expr*> args);
  [[gnu::noinline]] Result<const ModifierExpr*> expandModifierArgs(Scope was,
                                                                   const ModifierExpr* m);
  Result<Expr*> expandWithExprExt(Found wa, const Span<Expr*>* args, const Expr* use);
  Result<Expr*> applyTemplate(Found wa, const Span<Expr*>& args, size_t mark, const Expr* use);
  [[gnu::noinline]] Status resolveLabelFilters(Scope was, MetricExpr* me,
                                               SpanBuilder<LabelFilter>& out);
  [[gnu::noinline]] Result<LabelFilter> toLabelFilter(const labelFilterExpr& lfe,
                                                      std::string_view value);

  // The query's own nodes are expanded exactly once, so while expanding them
  // (owned_) a container is rebuilt in place; template bodies are expanded
  // at every use and bound arguments are shared, so those are copied.
  template <class T>
  T* Rebuild(T* node) {
    return owned_ ? node : arena_.New<T>(*node);
  }

  // be with the expanded modifiers gm and jm (which have what be's have).
  BinaryOpExpr* RebuildBinaryOp(BinaryOpExpr* be, const ModifierExpr* gm, const ModifierExpr* jm) {
    if (!be->modified) return Rebuild(be);
    ModifiedBinaryOpExpr* m = Rebuild(static_cast<ModifiedBinaryOpExpr*>(be));
    m->group = gm;
    m->join = jm;
    return m;
  }

  // The expanded form of string expression se, whose value is s.
  StringExpr* Expanded(StringExpr* se, std::string_view s) {
    if (!owned_) return NewString(s);
    se->S = s;
    se->tokens = {};
    return se;
  }
  StringExpr* NewString(std::string_view s) {
    auto* se = arena_.New<StringExpr>();
    se->S = s;
    return se;
  }
  parensExpr* Wrap(Expr* e) {
    auto* pe = arena_.New<parensExpr>();
    Expr** items = arena_.NewArray<Expr*>(1);
    items[0] = e;
    pe->Items = {items, 1};
    return pe;
  }
  // Every node placed in the result, new or shared, costs one unit, and so
  // does every 16 bytes of text that it writes itself: a shared string
  // placed a thousand times costs what a thousand copies would, so the
  // budget also bounds the length of the query's canonical text.
  static size_t PlacementCost(const Expr* e) {
    size_t text = 0;
    switch (e->kind) {
      case ExprKind::kString:
        text = static_cast<const StringExpr*>(e)->S.size();
        break;
      case ExprKind::kMetric:
        for (const LabelFilter& lf : static_cast<const MetricExpr*>(e)->LabelFilters()) {
          text += lf.Label().size() + lf.Value().size() + 6;
        }
        break;
      case ExprKind::kFunc:
        text = static_cast<const FuncExpr*>(e)->Name.size();
        break;
      case ExprKind::kDuration:
        text = static_cast<const DurationExpr*>(e)->s.size();
        break;
      case ExprKind::kBinaryOp:
      case ExprKind::kAggrFunc:
      case ExprKind::kRollup:
      case ExprKind::kNumber:
      case ExprKind::kParens:
      case ExprKind::kWith:
        break;
    }
    return 1 + text / 16;
  }
  Status Charge(size_t units) {
    nodes_ += units;
    if (nodes_ > nodeLimit_) {
      return Limit(Errorf(arena_, "WITH templates expand to more than %d nodes", {nodeLimit_}));
    }
    return Status();
  }
  // The document's text is counted for what templates place (the query's
  // own text is bounded by its length), as the document will hold it: each
  // node's own text, escaped, once for every code that holds it, and after
  // folding. text_ only grows but where a node replaces what was counted
  // since a mark (its parts, or the operands it folds).
  //
  // Node e, placed at at by a template.
  Status ChargeDocument(const Expr* e, Place at) {
    text_ += DocumentText(e) * at.copies();
    if (text_ > textLimit_) {
      return Limit(Errorf(arena_, "WITH templates expand to a document of more than %d bytes",
                          {textLimit_}));
    }
    return Status();
  }
  // e, the node that expandNode returns, as the document will hold it:
  // expandWithExpr counts it after the node itself. What expandNode returns
  // without passing it here (a template's expansion) is counted already.
  Expr* Placed(Expr* e) {
    if (!owned_) placed_ = e;
    return e;
  }
  // e, which a template built from what was placed since mark (a string
  // from its pieces, a selector from its filters), is what the document
  // holds of them. A node of the query's own holds their text beside its
  // own, which is not counted.
  Expr* PlacedFrom(size_t mark, Expr* e) {
    if (owned_) return e;
    text_ = mark;
    return Placed(e);
  }
  // c stands at place at for what was placed since mark: the constant that
  // folding leaves of them, or a selector merged from them. It counts as
  // the shorter of the two texts: a value such as 1/3 is written longer
  // than its operands, and the bound is for what templates wrote.
  void Replace(size_t mark, const Expr* c, Place at) {
    text_ = mark + std::min(text_ - mark, DocumentText(c) * at.copies());
  }
  // What e will fold to, looking through one-element parentheses and the
  // operations this expansion saw fold.
  Constant WillFoldTo(const Expr* e) const {
    for (const auto* pe = As<parensExpr>(e); pe != nullptr && pe->Items.size == 1;
         pe = As<parensExpr>(e)) {
      if (!folded_.empty()) {
        if (auto it = folded_.find(pe); it != folded_.end()) return Constant::Of(it->second);
      }
      e = pe->Items[0];
    }
    return Constant::Of(e);
  }
  size_t DocumentText(const Expr* e);
  Status Err(std::string_view fmt, std::initializer_list<FmtArg> args) {
    return Errorf(arena_, fmt, args);
  }

  Arena& arena_;
  const ExpandEnv& env_;
  size_t nodeLimit_;
  size_t nodes_ = 0;
  size_t textLimit_;
  size_t text_ = 0;
  RegexpChecker regexps_;
  int depth_ = 0;
  bool owned_ = true;
  Place place_;
  std::string scratch_;  // for DocumentText

  // Told of template uses, when set. What a use makes spans the use in the
  // query's body (origins_->use). An error is placed at the innermost
  // construct with a place, unless it is one of the limits, which belong
  // to no construct (origins_->placeless).
  Origins* origins_;
  const labelFilterExpr* filter_ = nullptr;  // the last one resolveLabelFilters took
  // A node the current template use made, in place of the use.
  [[gnu::cold]] [[gnu::noinline]] Expr* MadeByUse(Expr* e) {
    if (!origins_->hasUse) return e;
    // Leaves of template bodies stand at every use of the template (and
    // the built-in ones in every call): each use gets a copy of its own.
    if (auto* n = As<NumberExpr>(e)) e = arena_.New<NumberExpr>(*n);
    if (auto* d = As<DurationExpr>(e)) e = arena_.New<DurationExpr>(*d);
    origins_->Set(e, origins_->use);
    return e;
  }
  [[gnu::cold]] [[gnu::noinline]] void PlaceError(const void* at) {
    SourceSpan place;
    if (origins_->placeless) return;
    if (origins_->Find(at, &place)) {
      origins_->ErrorPlace(place);
    } else if (!owned_ && origins_->hasUse) {
      origins_->ErrorPlace(origins_->use);
    }
  }
  Status Limit(Status st) {
    if (origins_ != nullptr) origins_->placeless = true;
    return st;
  }
  Expr* placed_ = nullptr;  // see Placed
  // The parentheses around each operation that folding will turn into a
  // constant, with that constant.
  std::unordered_map<const Expr*, const Expr*> folded_;
};

// Sets where the nodes expanded in its lifetime will stand.
class PlaceScope {
 public:
  PlaceScope(Place& place, Place inner) : place_(place), saved_(place) { place_ = inner; }
  ~PlaceScope() { place_ = saved_; }
  PlaceScope(const PlaceScope&) = delete;
  PlaceScope& operator=(const PlaceScope&) = delete;

 private:
  Place& place_;
  Place saved_;
};

// The rendering of a leaf, escaped; a container's own words and
// punctuation, which hold no byte that escaping grows.
size_t Expander::DocumentText(const Expr* e) {
  auto escaped = [this](const Expr* leaf) {
    scratch_.clear();
    leaf->AppendString(scratch_);
    return JsonStringLength(scratch_) - 2;
  };
  switch (e->kind) {
    case ExprKind::kString:
    case ExprKind::kMetric:
      return escaped(e);
    case ExprKind::kNumber: {
      char buf[kMaxNumberText];
      return FormatNumber(static_cast<const NumberExpr*>(e)->N, buf);
    }
    case ExprKind::kDuration:
      return static_cast<const DurationExpr*>(e)->s.size();
    case ExprKind::kBinaryOp: {
      const auto* be = static_cast<const BinaryOpExpr*>(e);
      scratch_.clear();
      AppendOperator(scratch_, be);
      return JsonStringLength(scratch_) + 2;  // and the parentheses of operands
    }
    case ExprKind::kFunc:
      return static_cast<const FuncExpr*>(e)->Name.size() + 20;
    case ExprKind::kAggrFunc: {
      const auto* ae = static_cast<const AggrFuncExpr*>(e);
      scratch_.clear();
      if (!ae->Modifier->empty()) ae->Modifier->AppendString(scratch_);
      return ae->Name.size() + JsonStringLength(scratch_) + 20;
    }
    case ExprKind::kRollup: {
      const auto* re = static_cast<const RollupExpr*>(e);
      size_t n = 20;
      for (const DurationExpr* d : {re->Window, re->Offset, re->Step}) {
        if (d != nullptr) n += d->s.size();
      }
      return n;
    }
    case ExprKind::kParens: {
      // One element: parentheses that go before the document is written.
      size_t n = static_cast<const parensExpr*>(e)->Items.size;
      return n == 1 ? 0 : 2 + 2 * n;
    }
    case ExprKind::kWith:
      return 0;
  }
  return 0;
}

Result<Expr*> Expander::expandWithExpr(Scope was, Expr* e) {
  struct Depth {
    int& d;
    explicit Depth(int& d) : d(++d) {}
    ~Depth() { --d; }
  } depth(depth_);
  if (depth_ > kMaxExpansionDepth) {
    return Limit(Err("WITH templates expand deeper than %d levels", {kMaxExpansionDepth}));
  }
  if (env_.stack.Exhausted()) return Limit(Err(kStackExhaustedMessage, {}));
  Result<Expr*> expanded = expandNode(was, e);
  if (!expanded.ok()) {
    if (origins_ != nullptr) PlaceError(e);
    return expanded;
  }
  Expr* r = *expanded;
  PS_RETURN_IF_ERROR(Charge(PlacementCost(r)));
  if (placed_ != nullptr) {
    placed_ = nullptr;
    PS_RETURN_IF_ERROR(ChargeDocument(r, place_));
  }
  if (!owned_ && origins_ != nullptr) r = MadeByUse(r);
  return r;
}

Result<Expr*> Expander::expandNode(Scope was, Expr* e) {
  switch (e->kind) {
    case ExprKind::kBinaryOp:
      return expandBinaryOp(was, static_cast<BinaryOpExpr*>(e));
    case ExprKind::kFunc:
      return expandFunc(was, static_cast<FuncExpr*>(e));
    case ExprKind::kAggrFunc:
      return expandAggrFunc(was, static_cast<AggrFuncExpr*>(e));
    case ExprKind::kParens: {
      auto* src = static_cast<parensExpr*>(e);
      // One element stands where the parentheses stand; a list is a call.
      PlaceScope items_place(place_, src->Items.size == 1 ? place_ : place_.Operand(e));
      PS_ASSIGN_OR_RETURN(Span<Expr*> items, expandWithArgs(was, src->Items));
      auto* pe = Rebuild(src);
      pe->Items = items;
      return Placed(pe);
    }
    case ExprKind::kString:
      return expandString(was, static_cast<StringExpr*>(e));
    case ExprKind::kRollup:
      return expandRollup(was, static_cast<RollupExpr*>(e));
    case ExprKind::kWith: {
      auto* we = static_cast<withExpr*>(e);
      PS_RETURN_IF_ERROR(Charge(we->Was.size));
      Scope inner{NewFrame(was, we->Was, arena_), we->Was.size};
      return expandWithExpr(inner, we->Expr);
    }
    case ExprKind::kMetric:
      return expandMetric(was, static_cast<MetricExpr*>(e));
    case ExprKind::kNumber:
    case ExprKind::kDuration:
      return Placed(e);
  }
  return e;
}

// A chain of binary operations is expanded bottom-up along its left
// operands with a loop. The left operand of an already expanded argument
// hides inside one-element parentheses, so the walk looks through those
// and puts fresh ones back in the same places.
Result<Expr*> Expander::expandBinaryOp(Scope was, BinaryOpExpr* top) {
  struct Link {
    BinaryOpExpr* be;
    int parens;  // one-element parentheses between be and its parent
    Place place;
  };
  LeftSpine<Link> spine;
  spine.push({top, 0, place_});
  Expr* bottom = top->Left();
  while (true) {
    Expr* p = bottom;
    int parens = 0;
    for (auto* pe = As<parensExpr>(p); pe != nullptr && pe->Items.size == 1;
         pe = As<parensExpr>(p)) {
      p = pe->Items[0];
      ++parens;
    }
    auto* be = As<BinaryOpExpr>(p);
    if (be == nullptr) break;
    Link parent = spine.back();
    spine.push({be, parens, parent.place.Operand(parent.be)});
    bottom = be->Left();
  }

  // Whatever the chain places is counted after mark: where an operation
  // folds, everything below it goes into one constant.
  const size_t mark = text_;
  Expr* cur;
  {
    Link deepest = spine.back();
    PlaceScope bottom_place(place_, deepest.place.Operand(deepest.be));
    PS_ASSIGN_OR_RETURN(cur, expandWithExpr(was, bottom));
  }
  // Concatenated strings grow in one buffer, so a chain of n strings costs
  // O(total length) rather than O(n * length).
  std::string pending;
  bool isPending = false;
  const BinaryOpExpr* joined = nullptr;  // the last operation pending stands for
  Place pendingPlace;
  auto materialize = [&]() {
    if (!isPending) return;
    cur = NewString(arena_.Copy(pending));
    if (origins_ != nullptr) owned_ ? origins_->Inherit(cur, joined) : void(MadeByUse(cur));
    Replace(mark, cur, pendingPlace);
    isPending = false;
  };

  for (size_t i = spine.size(); i-- > 0;) {
    Link link = spine[i];
    BinaryOpExpr* be = link.be;
    PS_RETURN_IF_ERROR(Charge(2));
    Expr* right;
    {
      PlaceScope right_place(place_, link.place.Operand(be));
      PS_ASSIGN_OR_RETURN(right, expandWithExpr(was, be->Right()));
    }
    PS_ASSIGN_OR_RETURN(const ModifierExpr* gm, expandModifierArgs(was, &be->GroupModifier()));
    PS_ASSIGN_OR_RETURN(const ModifierExpr* jm, expandModifierArgs(was, &be->JoinModifier()));
    auto* rs = As<StringExpr>(right);
    if (be->Op == BinaryOp::kAdd && rs != nullptr && (isPending || Is<StringExpr>(cur))) {
      if (!isPending) pending.assign(As<StringExpr>(cur)->S);
      isPending = true;
      joined = be;
      pending += rs->S;
      pendingPlace = link.place;
      PS_RETURN_IF_ERROR(Charge(rs->S.size() / 16));
    } else {
      materialize();
      BinaryOpExpr* copy = RebuildBinaryOp(be, gm, jm);
      copy->SetLeft(cur);
      copy->SetRight(right);
      if (origins_ != nullptr && !owned_) MadeByUse(copy);
      cur = Wrap(copy);
      // Folding sees through the parentheses that this expansion keeps.
      // (Strings in parentheses that "+" joins are counted as written.)
      Constant folds = foldBinaryOp(*copy, WillFoldTo(copy->Left()), WillFoldTo(right));
      if (folds.kind == Constant::Kind::kNumber) {
        auto* c = arena_.New<NumberExpr>(folds.n);
        folded_.emplace(cur, c);
        Replace(mark, c, link.place);
      } else if (!owned_) {
        PS_RETURN_IF_ERROR(ChargeDocument(copy, link.place));
      }
    }
    if (link.parens > 0) {
      materialize();
      for (int k = 0; k < link.parens; ++k) cur = Wrap(cur);
    }
  }
  materialize();
  return cur;
}

// A template called with args: the document holds the args where the body
// uses them, each use counted there, and not where the call wrote them.
Result<Expr*> Expander::applyTemplate(Found wa, const Span<Expr*>& args, size_t mark,
                                      const Expr* use) {
  size_t argsText = text_ - mark;
  PS_ASSIGN_OR_RETURN(Expr * r, expandWithExprExt(wa, &args, use));
  text_ -= argsText;
  return r;
}

Result<Expr*> Expander::expandFunc(Scope was, FuncExpr* fe) {
  const size_t mark = text_;
  Span<Expr*> args;
  {
    PlaceScope args_place(place_, place_.Operand(fe));
    PS_ASSIGN_OR_RETURN(args, expandWithArgs(was, fe->Args));
  }
  if (Found wa = getWithArgExpr(was, fe->Name)) return applyTemplate(wa, args, mark, fe);
  FuncExpr* copy = Rebuild(fe);
  copy->Args = args;
  return Placed(copy);
}

Result<Expr*> Expander::expandAggrFunc(Scope was, AggrFuncExpr* ae) {
  const size_t mark = text_;
  Span<Expr*> args;
  {
    PlaceScope args_place(place_, place_.Operand(ae));
    PS_ASSIGN_OR_RETURN(args, expandWithArgs(was, ae->Args));
  }
  if (Found wa = getWithArgExpr(was, ae->Name)) return applyTemplate(wa, args, mark, ae);
  PS_ASSIGN_OR_RETURN(const ModifierExpr* m, expandModifierArgs(was, ae->Modifier));
  AggrFuncExpr* copy = Rebuild(ae);
  copy->Args = args;
  copy->Modifier = m;
  return Placed(copy);
}

Result<Expr*> Expander::expandString(Scope was, StringExpr* se) {
  if (!se->S.empty()) return Placed(se);
  if (se->tokens.size == 1 && isStringPrefix(se->tokens[0])) {
    PS_ASSIGN_OR_RETURN(std::string_view v, extractStringValue(se->tokens[0], arena_));
    PS_RETURN_IF_ERROR(Charge(v.size() / 16));
    return Placed(Expanded(se, v));
  }
  const size_t mark = text_;
  PlaceScope pieces_place(place_, place_.Operand(se));
  // The pieces are collected first and joined once, in the arena.
  ScratchStack<std::string_view> pieces;
  size_t size = 0;
  for (std::string_view token : se->tokens) {
    if (isStringPrefix(token)) {
      PS_ASSIGN_OR_RETURN(std::string_view v, extractStringValue(token, arena_));
      pieces.push(v);
      size += v.size();
      continue;
    }
    // A template name, compared as scanned: escapes are not resolved here.
    Found wa = getWithArgExpr(was, token);
    if (!wa) return Err("missing %q value inside StringExpr", {token});
    PS_ASSIGN_OR_RETURN(Expr * e, expandWithExprExt(wa, nullptr, se));
    auto* v = As<StringExpr>(e);
    if (v == nullptr) return Err("%q must be string expression; got %q", {token, ToString(e)});
    if (!v->tokens.empty()) Fatal(Sprintf("seSrc.tokens must be empty; got %q", {ToString(v)}));
    pieces.push(v->S);
    size += v->S.size();
  }
  PS_RETURN_IF_ERROR(Charge(size / 16));
  char* joined = arena_.AllocateBytes(size);
  size_t at = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    std::string_view piece = pieces[i];
    if (!piece.empty()) std::memcpy(joined + at, piece.data(), piece.size());
    at += piece.size();
  }
  return PlacedFrom(mark, Expanded(se, {joined, size}));
}

Result<Expr*> Expander::expandRollup(Scope was, RollupExpr* re) {
  PlaceScope operands_place(place_, place_.Operand(re));
  PS_ASSIGN_OR_RETURN(Expr * inner, expandWithExpr(was, re->Expr));
  Expr* at = nullptr;
  if (re->At != nullptr) {
    PS_ASSIGN_OR_RETURN(at, expandWithExpr(was, re->At));
  }
  RollupExpr* copy = Rebuild(re);
  copy->Expr = inner;
  copy->At = at;
  return Placed(copy);
}

Result<LabelFilter> Expander::toLabelFilter(const labelFilterExpr& lfe, std::string_view value) {
  LabelFilter lf{lfe.Label, value, lfe.IsNegative, lfe.IsRegexp};
  if (lf.IsRegexp) PS_RETURN_IF_ERROR(regexps_.Check(lf));
  return lf;
}

Status Expander::resolveLabelFilters(Scope was, MetricExpr* selector,
                                     SpanBuilder<LabelFilter>& out) {
  if (!selector->parsed) return Status();
  auto* me = static_cast<parsedMetricExpr*>(selector);
  if (me->hasMetricName) out.push_back({"__name__", me->metricName, false, false});
  for (labelFilterExpr* lfe : me->labelFilters) {
    filter_ = lfe;
    PS_RETURN_IF_ERROR(Charge(1));
    if (lfe->Value == nullptr) {
      // A name alone in the braces stands for a template of filters.
      Found wa = getWithArgExpr(was, lfe->Label);
      if (!wa) return Err("missing %q value inside %q", {lfe->Label, ToString(me)});
      PS_ASSIGN_OR_RETURN(Expr * e, expandWithExprExt(wa, nullptr, me));
      auto* filters = As<MetricExpr>(e);
      if (filters == nullptr || filters->hasNonEmptyMetricGroup()) {
        return Err("%q must be filters expression inside %q; got %q",
                   {lfe->Label, ToString(me), ToString(e)});
      }
      if (filters->isUnexpanded()) {
        Fatal(Sprintf("wme.labelFilters must be empty; got %s", {ToString(filters)}));
      }
      for (LabelFilter lf : filters->LabelFilters()) out.push_back(lf);
      continue;
    }
    PS_ASSIGN_OR_RETURN(Expr * v, expandWithExpr(was, lfe->Value));
    PS_ASSIGN_OR_RETURN(LabelFilter lf, toLabelFilter(*lfe, static_cast<StringExpr*>(v)->S));
    out.push_back(lf);
  }
  return Status();
}

Result<Expr*> Expander::expandMetric(Scope was, MetricExpr* me) {
  if (!me->LabelFilters().empty()) return Placed(me);
  const size_t mark = text_;
  SpanBuilder<LabelFilter> filters(arena_);
  {
    PlaceScope filters_place(place_, place_.Operand(me));
    Status st = resolveLabelFilters(was, me, filters);
    if (!st.ok()) {
      // The filter being resolved is the place of what is wrong with it.
      if (origins_ != nullptr) PlaceError(filter_);
      return st;
    }
  }
  MetricExpr* result = owned_ ? me : arena_.New<MetricExpr>();
  result->parsed = false;
  result->SetLabelFilters(removeDuplicateLabelFilters(filters.Finish()));
  if (!result->hasNonEmptyMetricGroup()) return PlacedFrom(mark, result);

  // A metric name that names a template is replaced by the template.
  Found wa = getWithArgExpr(was, result->LabelFilters()[0].Value());
  if (!wa) return PlacedFrom(mark, result);
  PS_ASSIGN_OR_RETURN(Expr * r, expandWithExprExt(wa, nullptr, me));
  auto* rollup = As<RollupExpr>(r);
  MetricExpr* selector = rollup != nullptr ? As<MetricExpr>(rollup->Expr) : As<MetricExpr>(r);
  if (selector == nullptr) {
    if (result->isOnlyMetricGroup()) return r;
    return Err("cannot expand %q to non-metric expression %q", {ToString(result), ToString(r)});
  }
  if (selector->isUnexpanded()) {
    Fatal(Sprintf("wme.labelFilters must be empty; got %s", {ToString(selector)}));
  }
  LabelFilterList own = result->LabelFilters();
  LabelFilterList theirs = selector->LabelFilters();
  LabelFilter* merged = arena_.NewArray<LabelFilter>(theirs.size() + own.size() - 1);
  size_t n = 0;
  for (LabelFilter lf : theirs) merged[n++] = lf;
  for (size_t i = 1; i < own.size(); ++i) merged[n++] = own[i];
  MetricExpr* combined = owned_ ? result : arena_.New<MetricExpr>();
  combined->SetLabelFilters(removeDuplicateLabelFilters({merged, n}));
  if (rollup == nullptr) return PlacedFrom(mark, combined);
  auto* copy = arena_.New<RollupExpr>(*rollup);
  copy->Expr = combined;
  if (origins_ != nullptr) MadeByUse(copy);
  // The template's rollup was counted with its selector; the merged one
  // counts no more than the two selectors did.
  if (!owned_) Replace(mark, combined, place_);
  return Placed(copy);
}

Result<Span<Expr*>> Expander::expandWithArgs(Scope was, Span<Expr*> args) {
  // Each slot is read before it is written, so the query's own list can
  // take its expanded items in place.
  Expr** out = owned_ ? args.data : arena_.NewArray<Expr*>(args.size);
  for (size_t i = 0; i < args.size; ++i) {
    PS_ASSIGN_OR_RETURN(out[i], expandWithExpr(was, args[i]));
  }
  return Span<Expr*>{out, args.size};
}

// expandWithExprExt: applies template wa to args (null: used by bare name).
// The body sees the entries before wa and one binding per parameter.
Result<Expr*> Expander::expandWithExprExt(Found found, const Span<Expr*>* args, const Expr* use) {
  if (origins_ != nullptr && owned_) [[unlikely]] {
    origins_->hasUse = origins_->Find(use, &origins_->use);
  }
  const withArgExpr* wa = found.wa();
  size_t nargs = args ? args->size : 0;
  if (wa->Args.size != nargs) {
    if (args == nullptr) {
      Expr* e = newMetricExpr(wa->Name, arena_);
      return origins_ != nullptr ? MadeByUse(e) : e;
    }
    return Err("invalid number of args for %q; got %d; want %d", {wa->Name, nargs, wa->Args.size});
  }
  Scope body{found.frame, found.at};
  if (nargs > 0) {
    withArgExpr** bindings = arena_.NewArray<withArgExpr*>(nargs);
    for (size_t i = 0; i < nargs; ++i) {
      bindings[i] = arena_.New<withArgExpr>();
      bindings[i]->Name = wa->Args[i];
      bindings[i]->Expr = (*args)[i];
    }
    PS_RETURN_IF_ERROR(Charge(nargs));
    body = {NewFrame(body, {bindings, nargs}, arena_), nargs};
  }
  // A template's body is expanded at every use: nothing in it is owned.
  bool owned = owned_;
  owned_ = false;
  Result<Expr*> r = expandWithExpr(body, wa->Expr);
  owned_ = owned;
  return r;
}

// Template names in a modifier list stand for the metric names of their
// (unexpanded) bodies; repeated names are dropped.
Result<const ModifierExpr*> Expander::expandModifierArgs(Scope was, const ModifierExpr* m) {
  if (m->Args.empty()) {
    if (!m->hasArgs) return m;
    auto* copy = arena_.New<ModifierExpr>(*m);
    copy->hasArgs = false;
    return static_cast<const ModifierExpr*>(copy);
  }
  SpanBuilder<std::string_view> names(arena_);
  for (std::string_view name : m->Args) {
    Found found = getWithArgExpr(was, name);
    if (!found || !found.wa()->Args.empty()) {
      names.push_back(name);
      continue;
    }
    const Expr* e = found.wa()->Expr;
    if (const auto* me = As<MetricExpr>(e); me != nullptr && me->isOnlyMetricGroup()) {
      names.push_back(me->LabelFilters()[0].Value());
      continue;
    }
    bool allNames = false;
    if (const auto* pe = As<parensExpr>(e)) {
      allNames = true;
      for (const Expr* item : pe->Items) {
        const auto* ime = As<MetricExpr>(item);
        if (ime == nullptr || !ime->isOnlyMetricGroup()) allNames = false;
      }
      if (allNames) {
        for (const Expr* item : pe->Items)
          names.push_back(As<MetricExpr>(item)->LabelFilters()[0].Value());
        continue;
      }
    }
    std::string list = "[";
    for (size_t i = 0; i < m->Args.size; ++i) {
      if (i > 0) list += ' ';
      list += m->Args[i];
    }
    list += ']';
    return Err("cannot use %q instead of %q in %s", {ToString(e), name, list});
  }
  // Drop repeats, keeping the first occurrence and the order.
  Span<std::string_view> all = names.Finish();
  Span<std::string_view> kept = removeDuplicateNames(all);
  size_t n = kept.size;
  size_t text = 0;
  for (std::string_view name : kept) text += name.size();
  PS_RETURN_IF_ERROR(Charge(n + text / 16));
  auto* copy = arena_.New<ModifierExpr>();
  copy->Op = m->Op;
  copy->Args = kept;
  copy->hasArgs = true;
  return static_cast<const ModifierExpr*>(copy);
}

}  // namespace

Result<Expr*> ExpandWithExprs(Expr* e, size_t queryLength, const ExpandEnv& env, Arena& arena) {
  // The built-in templates are the outermost scope; five entries need no
  // index.
  ScopeFrame builtins;
  builtins.entries = env.builtins;
  Expander x(arena, env, queryLength);
  return x.expandWithExpr(Scope{&builtins, builtins.entries.size}, e);
}

}  // namespace promsplit
