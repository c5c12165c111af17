// Series selectors and the rollup suffixes that may follow any operand.
#include "query/grammar/parser.h"
#include "query/scanning/ident.h"
#include "query/scanning/keywords.h"
#include "query/tree/dedupe.h"

namespace promsplit {

// metricExpr: ident [labelFilters] | labelFilters
// labelFilters: "{" [labelFilterExpr {"," labelFilterExpr} [","]] "}"
//
// A direct parse gives the final selector: the metric name as the first
// filter, on __name__, every value decoded, repeats dropped; the regexp
// filters are checked once the query has parsed, as expansion would.
Result<MetricExpr*> parser::parseMetricExpr() {
  parsedMetricExpr* parsed = direct_ ? nullptr : arena.New<parsedMetricExpr>();
  SpanBuilder<LabelFilter> direct(arena);
  if (lex.kind() == Tok::kIdent) {
    std::string_view name = Name(lex.tok());
    bool plainName = lex.tok().plain;
    PS_RETURN_IF_ERROR(lex.Next());
    bool braces = lex.kind() == Tok::kLBrace;
    if (!direct_) {
      parsed->metricName = name;
      parsed->hasMetricName = true;
    } else if (!braces) {
      if (origins == nullptr) return selectors_.NameOnly(arena, name, plainName);
      MetricExpr* me = arena.New<MetricExpr>();
      me->SetMetricName(name, plainName);
      return me;
    } else {
      LabelFilter lf("__name__", name, false, false);
      lf.plainLabel = true;
      lf.plainIdentValue = plainName;
      direct.push_back(lf);
    }
    if (!braces) return static_cast<MetricExpr*>(parsed);
  }
  PS_RETURN_IF_ERROR(expect(Tok::kLBrace, "labelFilters: unexpected token %q; want \"{\""));
  SpanBuilder<labelFilterExpr*> general(arena);
  auto filter = [&]() -> Status {
    labelFilterExpr lfe;
    bool bare = false;
    PS_RETURN_IF_ERROR(parseLabelFilterExpr(&lfe, &bare));
    if (!direct_) {
      if (!bare) {
        PS_ASSIGN_OR_RETURN(lfe.Value, parseStringExpr());
      }
      general.push_back(arena.New<labelFilterExpr>(lfe));
      return Status();
    }
    // A name alone stands for a template of filters.
    if (bare) return bailOut();
    LabelFilter lf{lfe.Label, {}, lfe.IsNegative, lfe.IsRegexp};
    lf.plainLabel = lfe.plainLabel;
    PS_ASSIGN_OR_RETURN(std::string_view value, parseStringValue(&lf.plainQuotedValue));
    lf.SetValue(value);
    if (lf.IsRegexp) checks.push_back({Status(), lf});
    if (direct.size() > kFewItems || !repeatsAny(lf, direct.data(), direct.size())) {
      direct.push_back(lf);
    }
    return Status();
  };
  constexpr std::string_view kFilterList = "labelFilters: unexpected token %q; want \",\", \"}\"";
  if (origins == nullptr) {
    PS_RETURN_IF_ERROR(parseList(Tok::kRBrace, kFilterList, filter));
  } else {
    // A filter's place, for the errors of its value: the checks it defers
    // or the filter as parsed for expansion.
    PS_RETURN_IF_ERROR(parseList(Tok::kRBrace, kFilterList, [&]() -> Status {
      const char* begin = lex.Token().data();
      size_t firstCheck = checks.size(), firstGeneral = general.size();
      PS_RETURN_IF_ERROR(filter());
      SourceSpan place = origins->SpanOf(begin, lex.PrevEnd());
      origins->PlaceChecks(firstCheck, checks.size(), place);
      if (general.size() > firstGeneral) origins->Set(general[firstGeneral], place);
      return Status();
    }));
  }
  PS_RETURN_IF_ERROR(lex.Next());
  if (direct_) {
    MetricExpr* me = arena.New<MetricExpr>();
    Span<LabelFilter> kept = direct.Finish();
    me->SetLabelFilters(kept.size > kFewItems ? removeDuplicateLabelFilters(kept) : kept);
    return me;
  }
  parsed->labelFilters = general.Finish();
  return static_cast<MetricExpr*>(parsed);
}

// labelFilterExpr: ident [("=" | "!=" | "=~" | "!~") stringExpr]
//
// Reads the label and the operator, and leaves the current token at the
// value; a bare name (a template of filters) has neither operator nor
// value.
Status parser::parseLabelFilterExpr(labelFilterExpr* lfe, bool* bare) {
  PS_RETURN_IF_ERROR(
      check(lex.kind() == Tok::kIdent, "labelFilterExpr: unexpected token %q; want \"ident\""));
  lfe->Label = Name(lex.tok());
  lfe->plainLabel = lex.tok().plain;
  PS_RETURN_IF_ERROR(lex.Next());
  const Token& op = lex.tok();
  if (op.kind == Tok::kFilterOp) {
    // "=", "=~" or "!~".
    lfe->IsRegexp = op.text.size() == 2;
    lfe->IsNegative = op.text[0] == '!';
  } else if (op.is(BinaryOp::kNeq)) {
    lfe->IsNegative = true;
  } else if (op.kind == Tok::kComma || op.kind == Tok::kRBrace) {
    *bare = true;
    return Status();
  } else {
    return Err(
        "labelFilterExpr: unexpected token %q; want \"=\", \"!=\", \"=~\", \"!~\", \",\", \"}\"",
        {op.text});
  }
  return lex.Next();
}

// rollupSuffix: ["[" windowAndStep "]"] then "@" and "offset" in either
// order, each at most once.
Result<Expr*> parser::parseRollupExpr(Expr* e) {
  auto* re = arena.New<RollupExpr>();
  re->Expr = e;
  if (lex.kind() == Tok::kLBracket) {
    PS_RETURN_IF_ERROR(parseWindowAndStep(re));
    if (!lex.tok().is(Word::kOffset) && lex.kind() != Tok::kAt) return static_cast<Expr*>(re);
  }
  if (lex.kind() == Tok::kAt) {
    PS_ASSIGN_OR_RETURN(re->At, parseAtExpr());
  }
  if (lex.tok().is(Word::kOffset)) {
    PS_ASSIGN_OR_RETURN(re->Offset, parseOffset());
  }
  if (lex.kind() == Tok::kAt) {
    if (re->At != nullptr) return Err("duplicate `@` token", {});
    PS_ASSIGN_OR_RETURN(re->At, parseAtExpr());
  }
  return static_cast<Expr*>(re);
}

// windowAndStep: "[" [duration] [":" [duration]] "]"
//
// ":" is an identifier character, so the colon arrives glued to what
// follows it (":", ":5m"); the colon is cut off the current token in place.
Status parser::parseWindowAndStep(RollupExpr* re) {
  PS_RETURN_IF_ERROR(expect(Tok::kLBracket, "windowAndStep: unexpected token %q; want \"[\""));
  PS_RETURN_IF_ERROR(lex.Next());
  if (!lex.Token().starts_with(':')) {
    PS_ASSIGN_OR_RETURN(re->Window, parsePositiveDuration());
  }
  if (lex.Token().starts_with(':')) {
    lex.DropFirstByte();
    if (lex.Token().empty()) {
      PS_RETURN_IF_ERROR(lex.Next());
      if (lex.kind() == Tok::kRBracket) re->InheritStep = true;
    }
    if (lex.kind() != Tok::kRBracket) {
      PS_ASSIGN_OR_RETURN(re->Step, parsePositiveDuration());
    }
  }
  PS_RETURN_IF_ERROR(expect(Tok::kRBracket, "windowAndStep: unexpected token %q; want \"]\""));
  return lex.Next();
}

// atExpr: "@" singleExprWithoutRollupSuffix
Result<Expr*> parser::parseAtExpr() {
  PS_RETURN_IF_ERROR(expect(Tok::kAt, "unexpected token %q; want \"@\""));
  PS_RETURN_IF_ERROR(lex.Next());
  Result<Expr*> e = parseSingleExprWithoutRollupSuffix();
  if (!e.ok()) return Err("cannot parse `@` expresion: %s", {e.status().message()});
  return e;
}

// offset: "offset" ["-"] duration
Result<DurationExpr*> parser::parseOffset() {
  PS_RETURN_IF_ERROR(
      check(lex.tok().is(Word::kOffset), "offset: unexpected token %q; want \"offset\""));
  PS_RETURN_IF_ERROR(lex.Next());
  return parseDuration();
}

}  // namespace promsplit
