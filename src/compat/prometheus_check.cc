/*
 * Finds what Prometheus would refuse in a query of this dialect. CheckForPrometheus parses the
 * query while recording where each node came from. A Checker then scans the raw tokens with
 * Lexical and, unless a WITH block turned up, walks the tree through Visit, which hands each node
 * kind to its own method. Each method returns the node's value type so that its parent can check
 * its operands, and kNone marks a part already reported. Every problem is appended to one shared
 * vector, which is sorted by start offset at the end.
 */
#include "compat/prometheus_check.h"

#include <re2/re2.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>

#include "base/utf8.h"
#include "compat/prometheus_names.h"
#include "compat/prometheus_vocabulary.h"
#include "compat/query_tokens.h"
#include "export/call_context.h"
#include "export/library.h"
#include "query/parse.h"
#include "query/tree/ast.h"
#include "query/tree/binary_op.h"
#include "query/tree/origins.h"

namespace promsplit::compat {
namespace {

// s in backquotes, as code stands in the messages.
std::string Quoted(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '`';
  out += s;
  out += '`';
  return out;
}

// Whether s is UTF-8 without U+FFFD, which Prometheus' lexer cannot tell
// from a byte that is not UTF-8.
bool CleanUtf8(std::string_view s) {
  // ASCII bytes advance one at a time. Only bytes from 0x80 up go to DecodeRune, whose width moves
  // i past the whole sequence. The first rune error ends the scan with false, and an empty string
  // counts as clean.
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    DecodedRune d = DecodeRune(s.substr(i));
    if (d.rune == kRuneError) return false;
    i += d.width;
  }
  return true;
}

// Words that Prometheus' lexer always reads as keywords, never as the name
// of a metric.
bool IsKeywordNotName(std::string_view s) {
  // A linear scan of the six words, compared through SameWord; the first match returns true.
  for (std::string_view k : {"on", "ignoring", "group_left", "group_right", "bool", "atan2"}) {
    if (SameWord(s, k)) return true;
  }
  return false;
}

// The checks of one parsed query. Types are worked out from the leaves up,
// as Prometheus' own checker does; a part already at fault has the type
// kNone, which every check takes without a second complaint.
class Checker {
 public:
  // The Checker owns none of these: the text, the origin map and the output vector must outlive
  // it, as they do within CheckForPrometheus's scope.
  Checker(std::string_view query, const Origins& origins, std::vector<CompatProblem>* out)
      : q_(query), origins_(origins), out_(out) {}

  // How the text is written: WITH blocks, escapes, numbers Prometheus does
  // not read, strings joined with +. True when the query holds a WITH
  // block: its templates make the tree something Prometheus never sees,
  // so the tree is not looked at.
  bool Lexical();

  // Returns e's value type and reports its problems on the way. The where span is used when e has
  // no recorded place of its own.
  ValueType Visit(const Expr* e, SourceSpan where);

 private:
  // A node made by constant folding or by a template may have no entry in origins. The caller's
  // span then stands in, which is why each visit passes its own span down.
  SourceSpan Span(const Expr* e, SourceSpan fallback) const {
    SourceSpan s;
    return e != nullptr && origins_.Find(e, &s) ? s : fallback;
  }
  bool HasSpan(const Expr* e) const {
    SourceSpan s;
    return e != nullptr && origins_.Find(e, &s);
  }
  // Assumes s lies within q_ with begin <= end.
  std::string_view Text(SourceSpan s) const { return q_.substr(s.begin, s.end - s.begin); }
  QueryToken First(SourceSpan s) const { return NextToken(q_, s.begin); }

  void Report(SourceSpan at, std::string message) {
    out_->push_back({at.begin, at.end, std::move(message)});
  }
  void Report(const QueryToken& t, std::string message) {
    out_->push_back({t.begin, t.end, std::move(message)});
  }

  // A node that a template made (its text in the query is the template's
  // use): reported, and nothing below it is looked at.
  void Template(SourceSpan at) {
    // For a template use written as a call, the leading identifier names it; otherwise the whole
    // span's text is quoted.
    QueryToken t = First(at);
    std::string_view name = t.kind == TokenKind::kIdent ? t.text(q_) : Text(at);
    Report(at, "Prometheus has no templates: " + Quoted(name) + " is one of this dialect's");
  }

  // The first token within at that is word (an identifier in any letter
  // case, or an operator), outside the brackets that open within at; an
  // empty token at at.begin when there is none.
  QueryToken WordAfterCall(SourceSpan at, std::string_view word) const;

  ValueType Number(const NumberExpr* n, SourceSpan at);
  ValueType String(const StringExpr* s, SourceSpan at);
  ValueType Selector(const MetricExpr* m, SourceSpan at);
  ValueType Rollup(const RollupExpr* r, SourceSpan at);
  ValueType Function(const FuncExpr* f, SourceSpan at);
  ValueType Aggregation(const AggrFuncExpr* a, SourceSpan at);
  ValueType Binary(const BinaryOpExpr* b, SourceSpan at);
  ValueType Combine(const BinaryOpExpr* b, SourceSpan at, ValueType lt, ValueType rt);
  void Labels(const ModifierExpr& m, SourceSpan at);
  void Duration(const DurationExpr* d, SourceSpan at, size_t from, bool range);

  std::string_view q_;
  const Origins& origins_;
  std::vector<CompatProblem>* out_;
};

// A token-by-token pass over the whole text that does not depend on the tree. prev holds the token
// before t, so a + can be checked for a string on each side.
bool Checker::Lexical() {
  bool with = false;
  QueryToken prev;
  for (QueryToken t = NextToken(q_, 0); t.kind != TokenKind::kEnd;
       prev = t, t = NextToken(q_, t.end)) {
    std::string_view text = t.text(q_);
    if (t.kind == TokenKind::kIdent) {
      // An escaped name is reported before the dot and WITH checks, so one identifier gets at most
      // one of these messages.
      if (t.escaped) {
        Report(t, "Prometheus reads no backslash escapes in names");
      } else if (text.find('.') != std::string_view::npos) {
        Report(t,
               "Prometheus reads no " + Quoted(".") + " in names: " + Quoted(text) + " is not one");
      } else if (SameWord(text, "with")) {
        // with counts as the WITH keyword only when ( follows it, so a metric named with stays a
        // name.
        QueryToken next = NextToken(q_, t.end);
        if (next.kind == TokenKind::kPunct && next.text(q_) == "(") {
          Report(t, "Prometheus has no WITH templates");
          with = true;
        }
      }
    } else if (t.kind == TokenKind::kNumber && text.size() > 2 && text[0] == '0' &&
               (text[1] == 'o' || text[1] == 'O' || text[1] == 'b' || text[1] == 'B')) {
      // Example: for 0b101 the digits fold to 1, 2, 5, and the message suggests `5`; for 0o17 they
      // fold to 1, then 1*8+7 = 15.
      bool binary = text[1] == 'b' || text[1] == 'B';
      uint64_t value = 0;
      bool fits = true;
      for (char c : text.substr(2)) {
        // Once value passes UINT64_MAX >> 3, the next multiply may wrap, so fits turns false and
        // the decimal hint is left out. The loop still runs to the last digit.
        if (value > (UINT64_MAX >> 3)) fits = false;
        value = value * (binary ? 2 : 8) + static_cast<uint64_t>(c - '0');
      }
      std::string message = std::string("Prometheus reads no ") + (binary ? "binary" : "octal") +
                            " numbers such as " + Quoted(text);
      if (fits) message += ": write " + Quoted(std::to_string(value));
      Report(t, message);
    } else if (t.kind == TokenKind::kString && !CleanUtf8(text)) {
      Report(t, "Prometheus refuses a string holding U+FFFD or bytes that are not UTF-8");
    } else if (t.kind == TokenKind::kPunct && text == "+" && prev.kind == TokenKind::kString &&
               NextToken(q_, t.end).kind == TokenKind::kString) {
      // The reported span runs from the start of the first string to the end of the second,
      // covering the + between them.
      Report(SourceSpan{prev.begin, NextToken(q_, t.end).end},
             "Prometheus joins no strings with " + Quoted("+") + ": write them as one string");
    }
  }
  return with;
}

// depth counts only the brackets opened inside at. A closing bracket met at depth 0 belongs to
// something outside, and depth stays 0. Example: for `sum(x) limit 5`, ( raises depth and ) lowers
// it, so limit is found at depth 0. Identifiers compare through SameWord, and other tokens compare
// exactly.
QueryToken Checker::WordAfterCall(SourceSpan at, std::string_view word) const {
  int depth = 0;
  for (QueryToken t = First(at); t.kind != TokenKind::kEnd && t.begin < at.end;
       t = NextToken(q_, t.end)) {
    std::string_view text = t.text(q_);
    if (t.kind == TokenKind::kPunct && (text == "(" || text == "[" || text == "{")) ++depth;
    // A bracket closing what opened before at (the parentheses around an
    // operand) is passed over.
    if (t.kind == TokenKind::kPunct && (text == ")" || text == "]" || text == "}") && depth > 0) {
      --depth;
    }
    bool same = t.kind == TokenKind::kIdent ? SameWord(text, word) : text == word;
    if (depth == 0 && same) return t;
  }
  QueryToken none;
  none.begin = none.end = at.begin;
  return none;
}

// e must not be null, since its kind is read first. Paren and WITH nodes fall through to kNone
// without a report.
ValueType Checker::Visit(const Expr* e, SourceSpan where) {
  SourceSpan at = Span(e, where);
  switch (e->kind) {
    case ExprKind::kNumber:
      return Number(static_cast<const NumberExpr*>(e), at);
    case ExprKind::kString:
      return String(static_cast<const StringExpr*>(e), at);
    case ExprKind::kDuration:
      // A duration standing alone as a value is refused, and kNone keeps its parent from a second
      // complaint.
      Report(at, "Prometheus takes no duration as a value: " + Quoted(Text(at)) +
                     " stands only in a range, a subquery or after offset");
      return ValueType::kNone;
    case ExprKind::kMetric:
      return Selector(static_cast<const MetricExpr*>(e), at);
    case ExprKind::kRollup:
      return Rollup(static_cast<const RollupExpr*>(e), at);
    case ExprKind::kFunc:
      return Function(static_cast<const FuncExpr*>(e), at);
    case ExprKind::kAggrFunc:
      return Aggregation(static_cast<const AggrFuncExpr*>(e), at);
    case ExprKind::kBinaryOp:
      return Binary(static_cast<const BinaryOpExpr*>(e), at);
    case ExprKind::kParens:
    case ExprKind::kWith:
      break;
  }
  return ValueType::kNone;
}

ValueType Checker::Number(const NumberExpr* n, SourceSpan at) {
  // A number is a literal, or constants folded into one: its text holds
  // numbers, operators, modifiers and parentheses only, unless a template
  // made it. What Prometheus refuses between two scalars is told here,
  // since folding left no operation to look at.
  if (!HasSpan(n)) return ValueType::kScalar;
  // labelList is true from an on, ignoring or group_* word to the next ). While it is set, the
  // label names in the list are not taken for operators or template names.
  bool labelList = false;
  for (QueryToken t = First(at); t.kind != TokenKind::kEnd && t.begin < at.end;
       t = NextToken(q_, t.end)) {
    std::string_view text = t.text(q_);
    if (t.kind == TokenKind::kPunct && text == ")") labelList = false;
    if (t.kind == TokenKind::kIdent && !labelList) {
      // Word operators are looked up by their text. Of these, the conditional class and the
      // logical-set class are reported; other operators pass.
      const BinaryOpInfo* op = LookupBinaryOp(text);
      if (op != nullptr && op->cls == BinaryOpClass::kConditional) {
        Report(t, "Prometheus has no operator " + Quoted(op->name));
      } else if (op != nullptr && op->isLogicalSet()) {
        Report(t, Quoted(op->name) + " joins instant vectors, not scalars");
      } else if (SameWord(text, "on") || SameWord(text, "ignoring") ||
                 SameWord(text, "group_left") || SameWord(text, "group_right")) {
        // Only a list whose first token after the opening bracket is an identifier is reported, so
        // `on()` between scalars passes.
        QueryToken open = NextToken(q_, t.end);
        QueryToken label = NextToken(q_, open.end);
        if (label.kind == TokenKind::kIdent) {
          Report(t, "Prometheus matches labels with " + Quoted(text) +
                        " only between two instant vectors");
        }
        labelList = true;
      } else if (op == nullptr && !SameWord(text, "inf") && !SameWord(text, "nan") &&
                 !SameWord(text, "bool")) {
        Template(at);
        return ValueType::kNone;
      }
    }
    // Example: `1 > 2` is reported with the hint `> bool`, while `1 > bool 2` passes.
    if (t.kind == TokenKind::kPunct && (text == "==" || text == "!=" || text == ">" ||
                                        text == "<" || text == ">=" || text == "<=")) {
      QueryToken next = NextToken(q_, t.end);
      if (next.kind != TokenKind::kIdent || !SameWord(next.text(q_), "bool")) {
        Report(t, "Prometheus compares two scalars only with " + Quoted("bool") + ": write " +
                      Quoted(std::string(text) + " bool"));
      }
    }
  }
  return ValueType::kScalar;
}

ValueType Checker::String(const StringExpr* s, SourceSpan at) {
  // A placed string whose text does not begin with a string token was made by a template. A string
  // with no place is taken as it is.
  if (HasSpan(s) && First(at).kind != TokenKind::kString) {
    Template(at);
    return ValueType::kNone;
  }
  return ValueType::kString;
}

ValueType Checker::Selector(const MetricExpr* m, SourceSpan at) {
  LabelFilterList filters = m->LabelFilters();
  QueryToken first = First(at);
  std::string_view name;
  if (!filters.empty() && filters[0].isMetricNameFilter()) name = filters[0].Value();
  // A placed selector whose leading unescaped identifier differs from the value of its metric-name
  // filter was made by a template.
  if (HasSpan(m) && first.kind == TokenKind::kIdent && !first.escaped && first.text(q_) != name) {
    Template(at);
    return ValueType::kNone;
  }
  // Example: a selector written as `bool` gets the hint `{__name__="bool"}`.
  if (first.kind == TokenKind::kIdent && IsKeywordNotName(first.text(q_))) {
    Report(first, Quoted(first.text(q_)) +
                      " is a keyword of Prometheus, not a metric name: write " +
                      Quoted("{__name__=\"" + std::string(first.text(q_)) + "\"}"));
  }
  bool nonEmpty = false;
  for (LabelFilter f : filters) {
    std::string_view label = f.Label();
    // Names holding a dot are skipped here, because Lexical already reports dotted identifiers.
    if (!IsPrometheusLabelName(label) && label.find('.') == std::string_view::npos) {
      Report(at, "Prometheus reads no label name " + Quoted(label) +
                     ": label names hold letters, digits and " + Quoted("_"));
    }
    // Once some filter refuses the empty value, only the label-name check runs for the remaining
    // filters.
    if (nonEmpty) continue;
    bool matchesEmpty;
    if (!f.IsRegexp) {
      // The != acts as exclusive-or with the negation. `="" ` and `!="x"` match the empty value,
      // while `="x"` and `!=""` do not.
      matchesEmpty = f.Value().empty() != f.IsNegative;
    } else {
      RE2 re(f.Value(), RE2::Quiet);
      // The match is a full match. A pattern that RE2 cannot compile counts as not matching the
      // empty value.
      matchesEmpty = re.ok() && RE2::FullMatch("", re) != f.IsNegative;
    }
    nonEmpty = !matchesEmpty;
  }
  // Example: `{job=~".*"}` holds only a filter that matches the empty value and is reported; `up`
  // and `{__name__="up"}` pass.
  if (!nonEmpty) {
    Report(at,
           "Prometheus wants a selector to hold at least one filter that the empty value "
           "does not match, such as a metric name");
  }
  // A name before the braces and a __name__ filter inside them: Prometheus
  // refuses the name given twice (the dialect keeps one of them).
  if (first.kind == TokenKind::kIdent) {
    // The scan stops at [, so the text of a range or subquery after the braces is not searched.
    for (QueryToken t = NextToken(q_, first.end); t.kind != TokenKind::kEnd && t.begin < at.end;
         t = NextToken(q_, t.end)) {
      if (t.kind == TokenKind::kPunct && t.text(q_) == "[") break;
      if (t.kind == TokenKind::kIdent && t.text(q_) == "__name__") {
        Report(t, "Prometheus refuses a metric name given twice: before the braces and as " +
                      Quoted("__name__"));
        break;
      }
    }
  }
  return ValueType::kVector;
}

// A leading - is stripped before parsing, and the written text is then sought after the query
// offset from. This keeps a range and an offset with the same text apart. If the text is not
// found, the whole node is reported. Only a range or step must be positive; an offset may be
// negative.
void Checker::Duration(const DurationExpr* d, SourceSpan at, size_t from, bool range) {
  std::string_view s = d->s;
  bool negative = s.starts_with("-");
  std::string_view written = negative ? s.substr(1) : s;
  // Example: with at = {10, 20} and from = 15, the search starts 5 bytes into Text(at).
  size_t pos = Text(at).find(written, from > at.begin ? from - at.begin : 0);
  SourceSpan place = pos == std::string_view::npos
                         ? at
                         : SourceSpan{at.begin + pos, at.begin + pos + written.size()};
  uint64_t millis = 0;
  if (!ParsePrometheusDuration(written, &millis)) {
    Report(place, Quoted(written) +
                      " is no Prometheus duration: it takes whole numbers of y, w, "
                      "d, h, m, s and ms, largest first, such as " +
                      Quoted("1h30m"));
  } else if (negative && range) {
    Report(place, "Prometheus takes no negative range or step");
  } else if (range && millis == 0) {
    Report(place, "Prometheus wants a range or step greater than 0");
  }
}

ValueType Checker::Rollup(const RollupExpr* r, SourceSpan at) {
  const Expr* inner = r->Expr;
  // The inner node is visited first. after is the offset past its text, where brackets, offset and
  // @ are then sought.
  ValueType type = Visit(inner, at);
  SourceSpan innerAt = Span(inner, at);
  size_t after = HasSpan(inner) ? innerAt.end : at.begin;
  // Either a step or an inherited step makes this a subquery.
  bool subquery = r->Step != nullptr || r->InheritStep;
  bool selector = Is<MetricExpr>(inner);
  if (r->Window != nullptr || subquery) {
    if (r->Window == nullptr) {
      Report(at, "Prometheus wants a subquery's range before its step: " + Quoted("[5m:1m]"));
    } else {
      Duration(r->Window, at, after, true);
    }
    if (r->Step != nullptr) Duration(r->Step, at, after, true);
    // kNone means the inner part was already reported, so no range complaint is added.
    if (!subquery && !selector && type != ValueType::kNone) {
      // The fix: a colon before the bracket that closes the range.
      std::string message =
          "Prometheus takes a range only after a selector; over anything else it wants a subquery";
      std::string text(Text(at));
      size_t close = text.rfind(']');
      // The colon hint is built only when the inner node has no place. Example: `(a)[5m]` becomes
      // `(a)[5m:]` after the last ].
      if (close != std::string::npos && !HasSpan(inner)) {
        message += ": write " + Quoted(text.substr(0, close) + ":" + text.substr(close));
      }
      Report(at, message);
    } else if (subquery && type != ValueType::kVector && type != ValueType::kNone) {
      Report(at, "Prometheus takes a subquery only of an instant vector, not of " +
                     std::string(TypeWords(type)));
    }
    // A range or a subquery yields a range vector whatever the inner type was.
    type = ValueType::kMatrix;
  } else if (!selector && type != ValueType::kNone) {
    // With neither a range nor a subquery, this node only carries offset or @, which a
    // non-selector may not take. The report goes on that word when it is found after the inner
    // text, and on the whole node otherwise.
    QueryToken word =
        WordAfterCall(SourceSpan{after, at.end}, r->Offset != nullptr ? "offset" : "@");
    std::string what = r->Offset != nullptr ? "offset" : "@";
    Report(word.end > word.begin ? SourceSpan{word.begin, word.end} : at,
           "Prometheus takes " + Quoted(what) +
               " only after a selector, a range or a subquery: move it next to the selector");
  }
  // The offset is checked in every branch above, with negative values allowed.
  if (r->Offset != nullptr) Duration(r->Offset, at, after, false);
  if (r->At != nullptr) {
    const Expr* a = r->At;
    const auto* f = As<FuncExpr>(a);
    // Only start() and end() with no arguments pass as a call after @.
    bool startEnd = f != nullptr && f->Args.empty() && (f->Name == "start" || f->Name == "end");
    // A plain number has no place of its own: it is what follows the @.
    SourceSpan place = Span(a, at);
    // A number with no place gets a span rebuilt from the tokens: the one after @, or the one
    // after that when the first is a sign. The end is clipped to the node's end.
    if (!HasSpan(a)) {
      QueryToken word = WordAfterCall(SourceSpan{after, at.end}, "@");
      QueryToken t = NextToken(q_, word.end);
      place.begin = t.begin;
      if (t.kind == TokenKind::kPunct && (t.text(q_) == "-" || t.text(q_) == "+")) {
        t = NextToken(q_, t.end);
      }
      place.end = t.end <= at.end ? t.end : at.end;
    }
    bool literal = false;
    if (Is<NumberExpr>(a)) {
      // A number as written, with its sign: not constants folded into one.
      QueryToken t = First(place);
      if (t.kind == TokenKind::kPunct && (t.text(q_) == "-" || t.text(q_) == "+")) {
        t = NextToken(q_, t.end);
      }
      // A literal is one number or word (such as inf), optionally signed, filling the whole span.
      // Anything else is taken for folded constants and gets the later message unless it is
      // start() or end().
      literal = (t.kind == TokenKind::kNumber || t.kind == TokenKind::kIdent) && t.end == place.end;
    }
    if (literal) {
      // Prometheus keeps the time in milliseconds in 64 bits.
      double t = static_cast<const NumberExpr*>(a)->N * 1000;
      // The negated test also catches NaN, which fails both comparisons. The bounds are about
      // 2^63, the signed 64-bit limit.
      if (!(t > -9.2233720368547758e18 && t < 9.2233720368547758e18)) {
        Report(place, "Prometheus's " + Quoted("@") +
                          " takes a time within the years it can hold, not " + Quoted(Text(place)));
      }
    } else if (!startEnd) {
      Report(place, "Prometheus's " + Quoted("@") + " takes a number, " + Quoted("start()") +
                        " or " + Quoted("end()"));
    }
  }
  return type;
}

ValueType Checker::Function(const FuncExpr* f, SourceSpan at) {
  // An empty name marks a list in parentheses. Its items are still visited, so their own problems
  // are reported.
  if (f->Name.empty()) {
    Report(at, "Prometheus has no lists in parentheses");
    for (const Expr* a : f->Args) Visit(a, at);
    return ValueType::kNone;
  }
  QueryToken first = First(at);
  // A placed call whose leading unescaped identifier is not the function's name was made by a
  // template.
  if (HasSpan(f) && first.kind == TokenKind::kIdent && !first.escaped &&
      first.text(q_) != f->Name) {
    Template(at);
    return ValueType::kNone;
  }
  if (f->KeepMetricNames) {
    QueryToken word = WordAfterCall(at, "keep_metric_names");
    Report(word, "Prometheus has no " + Quoted("keep_metric_names"));
  }
  std::vector<ValueType> types;
  types.reserve(f->Args.size);
  // Arguments are visited before the name is looked up, so problems inside an unknown function's
  // arguments are still reported.
  for (const Expr* a : f->Args) types.push_back(Visit(a, at));
  const PrometheusFunction* fn = FindPrometheusFunction(f->Name);
  if (fn == nullptr) {
    std::string lower(f->Name);
    // Lower-casing here covers ASCII only. The hint is added only when the lowered name is a known
    // function, e.g. `Rate` gets `rate`.
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    std::string message = "Prometheus 2.42 has no function " + Quoted(f->Name);
    if (lower != f->Name && FindPrometheusFunction(lower) != nullptr) {
      message += ": its function names are lower case: write " + Quoted(lower);
    }
    Report(SourceSpan{first.begin, first.end}, message);
    return ValueType::kNone;
  }
  size_t n = f->Args.size;
  // Example: with bounds 1 and 2 and n = 3, the message reads "takes at most 2 arguments, not 3";
  // equal bounds give the exact count. The declared return type is still returned, so the parent
  // goes on checking.
  if (n < fn->minArgs() || n > fn->maxArgs()) {
    std::string count;
    if (fn->minArgs() == fn->maxArgs()) {
      count = std::to_string(fn->minArgs());
    } else if (n < fn->minArgs()) {
      count = "at least " + std::to_string(fn->minArgs());
    } else {
      count = "at most " + std::to_string(fn->maxArgs());
    }
    Report(at, Quoted(f->Name) + " takes " + count + " argument" + (count == "1" ? "" : "s") +
                   ", not " + std::to_string(n));
    return fn->returns;
  }
  for (size_t i = 0; i < n; ++i) {
    ValueType want = fn->argType(i), got = types[i];
    // Arguments already at fault are skipped without a second complaint.
    if (got == want || got == ValueType::kNone) continue;
    const Expr* arg = f->Args[i];
    SourceSpan argAt = Span(arg, at);
    std::string message = Quoted(f->Name) + " wants " + std::string(TypeWords(want));
    // A selector given where a range vector is wanted gets a rewrite of the call's text with [5m]
    // after it: `rate(x)` becomes `rate(x[5m])`.
    if (want == ValueType::kMatrix && got == ValueType::kVector && Is<MetricExpr>(arg) &&
        HasSpan(arg) && HasSpan(f)) {
      std::string fix(q_.substr(at.begin, argAt.end - at.begin));
      fix += "[5m]";
      fix += q_.substr(argAt.end, at.end - argAt.end);
      message += ": write " + Quoted(fix);
    } else {
      if (n > 1) message += " as argument " + std::to_string(i + 1);
      message += ", not " + std::string(TypeWords(got));
    }
    Report(argAt, message);
  }
  return fn->returns;
}

ValueType Checker::Aggregation(const AggrFuncExpr* a, SourceSpan at) {
  QueryToken first = First(at);
  // Unlike function names, aggregation names compare through SameWord.
  if (HasSpan(a) && first.kind == TokenKind::kIdent && !first.escaped &&
      !SameWord(first.text(q_), a->Name)) {
    Template(at);
    return ValueType::kNone;
  }
  if (a->Limit != 0) {
    // When limit is not found in the text, WordAfterCall returns an empty span at the start of the
    // node.
    Report(WordAfterCall(at, "limit"),
           "Prometheus has no " + Quoted("limit") + " on aggregations (topk keeps the largest N)");
  }
  // Modifier is dereferenced, so every aggregation node must carry one.
  Labels(*a->Modifier, at);
  std::vector<ValueType> types;
  for (const Expr* arg : a->Args) types.push_back(Visit(arg, at));
  const PrometheusAggregation* agg = FindPrometheusAggregation(a->Name);
  if (agg == nullptr) {
    Report(SourceSpan{first.begin, first.end},
           "Prometheus 2.42 has no aggregation " + Quoted(a->Name));
    return ValueType::kNone;
  }
  // An aggregation with a parameter takes it first and the vector second, so the vector always
  // sits at index want - 1.
  size_t want = agg->param == ValueType::kNone ? 1 : 2;
  if (a->Args.size != want) {
    Report(at, Quoted(a->Name) + " takes " +
                   (want == 1 ? std::string("1 argument")
                              : "2 arguments (its parameter and the vector)") +
                   ", not " + std::to_string(a->Args.size));
    // On a wrong count the result is still an instant vector, so the checks above it carry on.
    return ValueType::kVector;
  }
  if (want == 2 && types[0] != agg->param && types[0] != ValueType::kNone) {
    Report(Span(a->Args[0], at), Quoted(a->Name) + " wants " + std::string(TypeWords(agg->param)) +
                                     " as its parameter, not " + std::string(TypeWords(types[0])));
  }
  ValueType v = types[want - 1];
  if (v != ValueType::kVector && v != ValueType::kNone) {
    Report(Span(a->Args[want - 1], at),
           Quoted(a->Name) + " aggregates an instant vector, not " + std::string(TypeWords(v)));
  }
  return ValueType::kVector;
}

// Follows the same rule as Selector: names with a dot are left to Lexical, and each bad name is
// reported on the whole span.
void Checker::Labels(const ModifierExpr& m, SourceSpan at) {
  for (std::string_view label : m.Args) {
    if (!IsPrometheusLabelName(label) && label.find('.') == std::string_view::npos) {
      Report(at, "Prometheus reads no label name " + Quoted(label) +
                     ": label names hold letters, digits and " + Quoted("_"));
    }
  }
}

ValueType Checker::Binary(const BinaryOpExpr* top, SourceSpan at) {
  // Chains of operators nest as deep as they are long: walked as a loop
  // down their left operands, then back up.
  std::vector<std::pair<const BinaryOpExpr*, SourceSpan>> spine;
  const Expr* e = top;
  SourceSpan where = at;
  // spine collects each operation down the left side, together with its span. Example: `a + b - c`
  // nests as `(a + b) - c`, so spine holds - and then +, and a is the leftmost leaf.
  while (const auto* b = As<BinaryOpExpr>(e)) {
    SourceSpan own = Span(b, where);
    // Everything a template use makes spans the use: an operation whose
    // operand has its own place made it.
    for (const Expr* operand : {b->Left(), b->Right()}) {
      SourceSpan s;
      // An operand with exactly its parent's span shows that a template use made the operation. At
      // the top nothing more is visited. Deeper down, the walk stops there, and the levels above
      // combine with kNone as their left type.
      if (HasSpan(b) && operand != nullptr && origins_.Find(operand, &s) && s == own) {
        Template(own);
        if (spine.empty()) return ValueType::kNone;
        e = nullptr;
        break;
      }
    }
    if (e == nullptr) break;
    spine.emplace_back(b, own);
    where = own;
    e = b->Left();
  }
  // The leftmost leaf is visited once. Each level, from the deepest up, then visits its right
  // operand and combines the two types.
  ValueType type = e != nullptr ? Visit(e, where) : ValueType::kNone;
  for (size_t i = spine.size(); i-- > 0;) {
    auto [b, own] = spine[i];
    ValueType rt = Visit(b->Right(), own);
    type = Combine(b, own, type, rt);
  }
  return type;
}

ValueType Checker::Combine(const BinaryOpExpr* b, SourceSpan at, ValueType lt, ValueType rt) {
  const BinaryOpInfo& op = binaryOpRow(b->Op);
  // The operator's token: the first one after the left operand and the
  // parentheses that close around it.
  SourceSpan left;
  // The operator is sought after the left operand's text, skipping the ) tokens of a bracketed
  // operand such as `(a + b) - c`. If the left operand has no place, or the token lies past the
  // node's end, the whole span is used.
  size_t from = b->Left() != nullptr && origins_.Find(b->Left(), &left) ? left.end : at.begin;
  QueryToken t = NextToken(q_, from);
  while (t.kind == TokenKind::kPunct && t.text(q_) == ")") t = NextToken(q_, t.end);
  SourceSpan opAt = t.kind != TokenKind::kEnd && t.end <= at.end && from != at.begin
                        ? SourceSpan{t.begin, t.end}
                        : at;
  std::string name = Quoted(op.name);
  if (op.cls == BinaryOpClass::kConditional) {
    Report(opAt, "Prometheus has no operator " + name);
    // A conditional operator ends the check here, so its operands' types are not compared.
    return ValueType::kNone;
  }
  Labels(b->GroupModifier(), at);
  Labels(b->JoinModifier(), at);
  if (b->Bool && !op.isComparison()) {
    Report(opAt,
           "Prometheus takes " + Quoted("bool") + " only after a comparison, not after " + name);
  }
  if (!b->JoinModifier().empty()) {
    if (op.isLogicalSet()) {
      Report(opAt, "Prometheus allows no " + Quoted(b->JoinModifier().Op) + " with " + name);
    } else if (b->GroupModifier().empty()) {
      Report(opAt, "Prometheus wants " + Quoted("on") + " or " + Quoted("ignoring") + " before " +
                       Quoted(b->JoinModifier().Op));
    } else if (b->GroupModifier().Op == "on") {
      // Only with on: a label listed both in on(...) and in the group modifier is refused, e.g.
      // `on(job) group_left(job)`.
      for (std::string_view l : b->GroupModifier().Args) {
        for (std::string_view g : b->JoinModifier().Args) {
          if (l == g) {
            Report(opAt, "Prometheus refuses the label " + Quoted(l) + " in both " + Quoted("on") +
                             " and " + Quoted(b->JoinModifier().Op));
          }
        }
      }
    }
  }
  // The modifier checks above run even when an operand is already at fault; only the type checks
  // below are skipped.
  if (lt == ValueType::kNone || rt == ValueType::kNone) return ValueType::kNone;
  // Only the first side that is neither scalar nor vector is reported.
  for (ValueType side : {lt, rt}) {
    if (side != ValueType::kScalar && side != ValueType::kVector) {
      std::string message =
          name + " takes scalars and instant vectors, not " + std::string(TypeWords(side));
      if (side == ValueType::kMatrix) message += ": apply a function such as `rate` to it first";
      Report(opAt, message);
      return ValueType::kNone;
    }
  }
  bool scalars = lt == ValueType::kScalar && rt == ValueType::kScalar;
  if (op.isComparison() && !b->Bool && scalars) {
    Report(opAt, "Prometheus compares two scalars only with " + Quoted("bool") + ": write " +
                     Quoted(std::string(op.name) + " bool"));
  }
  if (op.isLogicalSet() && (lt == ValueType::kScalar || rt == ValueType::kScalar)) {
    Report(opAt, name + " joins instant vectors, not scalars");
  } else if (!op.isLogicalSet() && (lt != ValueType::kVector || rt != ValueType::kVector) &&
             b->GroupModifier().hasArgs) {
    Report(opAt, "Prometheus matches labels with " + Quoted(b->GroupModifier().Op) +
                     " only between two instant vectors");
  }
  // Any vector side makes the result a vector, and two scalars give a scalar.
  return lt == ValueType::kVector || rt == ValueType::kVector ? ValueType::kVector
                                                              : ValueType::kScalar;
}

}  // namespace

std::vector<CompatProblem> CheckForPrometheus(std::string_view query) {
  std::vector<CompatProblem> problems;
  EnsureStarted();
  try {
    CallScope scope;
    CallContext& ctx = scope.context();
    Origins& origins = ctx.origins;
    origins.Reset(query);
    size_t stop = kNoPosition;
    // The origins come from the call context. Reset ties them to this query before parsing, and
    // Trim runs after the check.
    Result<Expr*> tree = ParseWithOrigins(query, ctx.arena, scope.env(), &stop, &origins);
    // A query that fails to parse yields no problems.
    if (tree.ok()) {
      Checker checker(query, origins, &problems);
      // Lexical always runs first, and a WITH block in the text skips the tree walk.
      if (!checker.Lexical()) checker.Visit(*tree, SourceSpan{0, query.size()});
    }
    origins.Trim();
  } catch (const std::bad_alloc&) {
    problems.push_back({0, 0, "out of memory"});
  }
  // The sort is stable, so problems starting at the same offset keep the order in which they were
  // reported.
  std::stable_sort(
      problems.begin(), problems.end(),
      [](const CompatProblem& a, const CompatProblem& b) { return a.begin < b.begin; });
  return problems;
}

}  // namespace promsplit::compat
