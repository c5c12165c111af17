#include "query/rendering/render.h"

#include <charconv>
#include <cstring>

#include "base/json.h"
#include "base/number_format.h"
#include "base/out_buffer.h"
#include "base/plain_text.h"
#include "base/quote.h"
#include "base/scratch_stack.h"
#include "query/scanning/ident.h"

namespace promsplit {

namespace {

// Bytes that quoting and JSON escaping both leave as they are, one load
// each.
struct PlainTable {
  bool plain[256] = {};
  constexpr PlainTable() {
    for (int c = 0; c < 256; ++c) plain[c] = isPlainTextByte(static_cast<unsigned char>(c));
  }
};
constexpr PlainTable kPlain;

bool AllPlain(std::string_view s) {
  for (char c : s) {
    if (!kPlain.plain[static_cast<unsigned char>(c)]) return false;
  }
  return true;
}

// A name that identifier escaping leaves as it is: identifier bytes, the
// first one of those that may begin an identifier.
bool PlainIdent(std::string_view s) {
  const char* end = s.data() + s.size();
  return !s.empty() && isFirstIdentChar(s[0]) && SkipIdentChars(s.data(), end) == end;
}

// A quote of a quoted string as plain text and as a JSON string holds it.
constexpr std::string_view kQuoteMarks[2] = {"\"", "\\\""};

// A label filter's operator.
constexpr std::string_view FilterOp(bool negative, bool regexp) {
  return negative ? (regexp ? "!~" : "!=") : (regexp ? "=~" : "=");
}

// Short fixed parts of a piece, padded to a word: each is stored whole and
// the end moved by its size, so that copying them needs no loop.
template <size_t N>
struct Part {
  char bytes[N] = {};
  uint8_t size = 0;
  constexpr Part() = default;
  constexpr Part(std::string_view a, std::string_view b = {}) {
    for (char c : a) bytes[size++] = c;
    for (char c : b) bytes[size++] = c;
  }
  char* Store(char* p) const {
    std::memcpy(p, bytes, N);
    return p + size;
  }
};

// What stands between a filter's label and its value, by mode (JSON
// second), negative and regexp: the operator and the opening quote.
struct FilterOpenings {
  Part<4> at[2][4];  // [json][2 * negative + regexp]
  constexpr FilterOpenings() {
    for (int json = 0; json < 2; ++json) {
      for (int neg = 0; neg < 2; ++neg) {
        for (int re = 0; re < 2; ++re)
          at[json][2 * neg + re] = Part<4>(FilterOp(neg, re), kQuoteMarks[json]);
      }
    }
  }
};
constexpr FilterOpenings kFilterOpenings;
constexpr Part<2> kClosingQuotes[2] = {Part<2>(kQuoteMarks[0]), Part<2>(kQuoteMarks[1])};
// What comes before a filter of a selector's braces: the brace, or the
// comma after the filter before.
constexpr Part<2> kFilterLeads[2] = {Part<2>("{"), Part<2>(", ")};

// Where the rules below write, with the text rules they use by name. In
// JSON mode the text is written as a JSON string holds it: most of it needs
// no escaping, and what may is escaped as it is written (through scratch).
struct TextSink {
  explicit TextSink(OutBuffer& dst, std::string* scratch = nullptr) : dst(dst), scratch(scratch) {}

  OutBuffer& dst;
  std::string* scratch;  // JSON mode when set
  bool json() const { return scratch != nullptr; }
  // A quote of a quoted string, as the text holds it.
  std::string_view QuoteMark() const { return kQuoteMarks[json()]; }
  // Text that JSON escaping leaves as it is.
  void Raw(std::string_view s) { dst += s; }
  void Raw(char c) { dst.push_back(c); }
  void Op(const BinaryOpInfo& op) { dst += scratch ? op.jsonName : op.name; }
  void Number(double v) {
    char buf[kMaxNumberText];
    dst.append({buf, FormatNumber(v, buf)});
  }
  void Integer(int64_t v) {
    char buf[24];
    dst.append({buf, static_cast<size_t>(std::to_chars(buf, buf + sizeof(buf), v).ptr - buf)});
  }
  // The slow paths: the text rules write to a string, which is then
  // escaped when JSON is written. They are rare: their strings are made
  // where they are needed, so that a sink is a pair of pointers.
  template <class Rule>
  [[gnu::noinline]] void ByRule(std::string_view s, Rule rule) {
    if (scratch == nullptr) {
      std::string text;
      rule(text, s);
      dst += text;
      return;
    }
    scratch->clear();
    rule(*scratch, s);
    std::string escaped;
    AppendJsonEscaped(escaped, *scratch);
    dst += escaped;
  }
  // known: s is known to be written as it stands.
  void Quoted(std::string_view s, bool known = false) {
    if (known || AllPlain(s)) {
      dst += QuoteMark();
      dst += s;
      dst += QuoteMark();
    } else {
      ByRule(s, AppendQuoted);
    }
  }
  void Ident(std::string_view s, bool known = false) {
    if (known || PlainIdent(s)) {
      dst += s;
    } else {
      ByRule(s, appendEscapedIdent);
    }
  }
};

void Render(const Expr* e, TextSink& out);

void RenderModifier(const ModifierExpr& m, TextSink& out) {
  out.Raw(m.Op);
  out.Raw(" (");
  for (size_t i = 0; i < m.Args.size; ++i) {
    if (i > 0) out.Raw(", ");
    out.Ident(m.Args[i], m.plainArgs);
  }
  out.Raw(')');
}

void RenderLabelFilter(const LabelFilter& lf, TextSink& out) {
  out.Ident(lf.Label(), lf.plainLabel);
  out.Raw(FilterOp(lf.IsNegative, lf.IsRegexp));
  out.Quoted(lf.Value(), lf.plainQuotedValue);
}

// A filter inside a selector's braces, after what leads it (see
// kFilterLeads). The common filter, whose label and value are known to be
// written as they stand, is one piece.
void RenderFilterInBraces(const LabelFilter& lf, bool first, TextSink& out) {
  const Part<2>& lead = kFilterLeads[!first];
  if (!(lf.plainLabel && lf.plainQuotedValue)) {
    out.Raw(first ? "{" : ", ");
    RenderLabelFilter(lf, out);
    return;
  }
  std::string_view label = lf.Label(), value = lf.Value();
  bool json = out.json();
  char* p = out.dst.Room(label.size() + value.size() + 8);
  p = lead.Store(p);
  CopyBytes(p, label.data(), label.size());
  p = kFilterOpenings.at[json][2 * lf.IsNegative + lf.IsRegexp].Store(p + label.size());
  CopyBytes(p, value.data(), value.size());
  p = kClosingQuotes[json].Store(p + value.size());
  out.dst.Commit(p);
}

void RenderArgList(Span<Expr*> args, TextSink& out) {
  out.Raw('(');
  for (size_t i = 0; i < args.size; ++i) {
    if (i > 0) out.Raw(", ");
    Render(args[i], out);
  }
  out.Raw(')');
}

void RenderOperand(const Expr* e, TextSink& out) {
  if (Is<BinaryOpExpr>(e)) {
    out.Raw('(');
    Render(e, out);
    out.Raw(')');
  } else {
    Render(e, out);
  }
}

// " op [bool] [group modifier] [join modifier] ": what stands between the
// two operands.
void RenderOperator(const BinaryOpExpr* be, TextSink& out) {
  out.Raw(' ');
  out.Op(binaryOpRow(be->Op));
  if (be->Bool) out.Raw(" bool");
  if (!be->GroupModifier().empty()) {
    out.Raw(' ');
    RenderModifier(be->GroupModifier(), out);
  }
  if (!be->JoinModifier().empty()) {
    out.Raw(' ');
    RenderModifier(be->JoinModifier(), out);
  }
  out.Raw(' ');
}

// Everything of a binary operation after its left operand.
void RenderBinaryOpTail(const BinaryOpExpr* be, TextSink& out) {
  RenderOperator(be, out);
  RenderOperand(be->Right(), out);
}

// The left operand as a link of the left spine: a binary operation, also
// one inside the one-element parentheses that WITH expansion puts around
// every operation it rebuilds. Messages quote such expanded trees, and
// "(" op ")" reads the same either way; without this, an expanded chain of
// any length was rendered by recursion, one frame per operator.
const BinaryOpExpr* LeftLink(const BinaryOpExpr* b) {
  const Expr* l = b->Left();
  if (const auto* pe = As<parensExpr>(l); pe != nullptr && pe->Items.size == 1) {
    if (const auto* inner = As<BinaryOpExpr>(pe->Items[0])) return inner;
  }
  return As<BinaryOpExpr>(l);
}

// ((l op1 r1) op2 r2) op3 r3: the opening parentheses of the whole left
// spine first (each operation's text begins before the parenthesis of its
// left operand), then each level's tail closing one of them.
//
// The tails come bottom up, the spine is walked top down. A chain can be as
// long as its query allows (half a million links in a megabyte), so the
// way back up is not kept whole: the walk down marks every kStride-th link
// and keeps the links of the last stride; each stride above it is walked
// again from its mark.
void RenderBinaryOp(const BinaryOpExpr* be, TextSink& out) {
  constexpr size_t kStride = 1024;
  ScratchStack<const BinaryOpExpr*> marks;
  LeftSpine<const BinaryOpExpr*> stride;
  size_t k = 0;  // the depth of the deepest link
  const BinaryOpExpr* b = be;
  while (true) {
    if (k % kStride == 0) {
      marks.push(b);
      stride.truncate(0);
    }
    stride.push(b);
    const BinaryOpExpr* next = LeftLink(b);
    if (next == nullptr) break;
    out.Raw('(');
    b = next;
    ++k;
  }
  Render(b->Left(), out);
  for (size_t m = marks.size(); m-- > 0;) {
    size_t first = m * kStride;
    if (m + 1 < marks.size()) {
      stride.truncate(0);
      const BinaryOpExpr* x = marks[m];
      for (size_t i = 0; i < kStride; ++i, x = LeftLink(x)) stride.push(x);
    }
    for (size_t j = stride.size(); j-- > 0;) {
      RenderBinaryOpTail(stride[j], out);
      if (first + j > 0) out.Raw(')');
    }
  }
}

void RenderMetric(const MetricExpr* me, TextSink& out) {
  LabelFilterList lfs = me->LabelFilters();
  if (lfs.empty()) {
    out.Raw("{}");
    return;
  }
  size_t first = 0;
  if (me->hasNonEmptyMetricGroup()) {
    out.Ident(lfs[0].Value(), lfs[0].plainIdentValue);
    first = 1;
  }
  if (first == lfs.size()) return;
  // A list of more than a name alone holds its filters.
  const LabelFilter* filters = lfs.held();
  for (size_t i = first; i < lfs.size(); ++i) RenderFilterInBraces(filters[i], i == first, out);
  out.Raw('}');
}

void RenderRollup(const RollupExpr* re, TextSink& out) {
  const Expr* inner = re->Expr;
  bool parens = Is<RollupExpr>(inner) || Is<BinaryOpExpr>(inner);
  if (const auto* ae = As<AggrFuncExpr>(inner)) parens = !ae->Modifier->empty();
  if (parens) out.Raw('(');
  Render(inner, out);
  if (parens) out.Raw(')');
  if (re->Window && !re->InheritStep && !re->Step) {
    // The common range, "[" window "]", in one piece.
    std::string_view w = re->Window->s;
    char* p = out.dst.Room(w.size() + 2);
    p[0] = '[';
    CopyBytes(p + 1, w.data(), w.size());
    p[w.size() + 1] = ']';
    out.dst.Commit(p + w.size() + 2);
  } else if (re->Window || re->InheritStep || re->Step) {
    out.Raw('[');
    if (re->Window) out.Raw(re->Window->s);
    if (re->Step) {
      out.Raw(':');
      out.Raw(re->Step->s);
    } else if (re->InheritStep) {
      out.Raw(':');
    }
    out.Raw(']');
  }
  if (re->Offset) {
    out.Raw(" offset ");
    out.Raw(re->Offset->s);
  }
  if (re->At) {
    out.Raw(" @ ");
    RenderOperand(re->At, out);
  }
}

void RenderWithArg(const withArgExpr* wa, TextSink& out) {
  out.Ident(wa->Name);
  if (!wa->Args.empty()) {
    out.Raw('(');
    for (size_t i = 0; i < wa->Args.size; ++i) {
      if (i > 0) out.Raw(',');
      out.Ident(wa->Args[i]);
    }
    out.Raw(')');
  }
  out.Raw(" = ");
  Render(wa->Expr, out);
}

void Render(const Expr* e, TextSink& out) {
  switch (e->kind) {
    case ExprKind::kBinaryOp:
      RenderBinaryOp(static_cast<const BinaryOpExpr*>(e), out);
      return;
    case ExprKind::kAggrFunc: {
      const auto* ae = static_cast<const AggrFuncExpr*>(e);
      out.Ident(ae->Name, /*known=*/true);  // the vocabulary's own spelling
      RenderArgList(ae->Args, out);
      if (!ae->Modifier->empty()) {
        out.Raw(' ');
        RenderModifier(*ae->Modifier, out);
      }
      if (ae->Limit > 0) {
        out.Raw(" limit ");
        out.Integer(ae->Limit);
      }
      return;
    }
    case ExprKind::kFunc: {
      const auto* fe = static_cast<const FuncExpr*>(e);
      out.Ident(fe->Name, fe->plainName);
      RenderArgList(fe->Args, out);
      if (fe->KeepMetricNames) out.Raw(" keep_metric_names");
      return;
    }
    case ExprKind::kMetric:
      RenderMetric(static_cast<const MetricExpr*>(e), out);
      return;
    case ExprKind::kRollup:
      RenderRollup(static_cast<const RollupExpr*>(e), out);
      return;
    case ExprKind::kNumber:
      out.Number(static_cast<const NumberExpr*>(e)->N);
      return;
    case ExprKind::kString:
      out.Quoted(static_cast<const StringExpr*>(e)->S, static_cast<const StringExpr*>(e)->plain);
      return;
    case ExprKind::kDuration:
      out.Raw(static_cast<const DurationExpr*>(e)->s);
      return;
    case ExprKind::kParens:
      RenderArgList(static_cast<const parensExpr*>(e)->Items, out);
      return;
    case ExprKind::kWith: {
      const auto* we = static_cast<const withExpr*>(e);
      out.Raw("WITH (");
      for (size_t i = 0; i < we->Was.size; ++i) {
        if (i > 0) out.Raw(',');
        RenderWithArg(we->Was[i], out);
      }
      out.Raw(") ");
      Render(we->Expr, out);
      return;
    }
  }
}

}  // namespace

namespace {

// The plain text of what render writes, appended to dst.
template <class Render>
void AppendRendered(std::string& dst, Render render) {
  OutBuffer text;
  TextSink out(text);
  render(out);
  dst += text.view();
}

}  // namespace

void Expr::AppendString(std::string& dst) const {
  AppendRendered(dst, [this](TextSink& out) { Render(this, out); });
}

void ModifierExpr::AppendString(std::string& dst) const {
  AppendRendered(dst, [this](TextSink& out) { RenderModifier(*this, out); });
}

void LabelFilter::AppendString(std::string& dst) const {
  AppendRendered(dst, [this](TextSink& out) { RenderLabelFilter(*this, out); });
}

void withArgExpr::AppendString(std::string& dst) const {
  AppendRendered(dst, [this](TextSink& out) { RenderWithArg(this, out); });
}

void AppendJsonEscapedString(const Expr* e, OutBuffer& dst, std::string& scratch) {
  TextSink out(dst, &scratch);
  Render(e, out);
}

void AppendJsonEscapedOperator(const BinaryOpExpr* be, OutBuffer& dst, std::string& scratch) {
  TextSink out(dst, &scratch);
  RenderOperator(be, out);
}

void AppendOperator(std::string& dst, const BinaryOpExpr* be) {
  AppendRendered(dst, [be](TextSink& out) { RenderOperator(be, out); });
}

std::string ToString(const Expr* e) {
  std::string s;
  e->AppendString(s);
  return s;
}

}  // namespace promsplit
