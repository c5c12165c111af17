// Series selectors and the rollup suffixes that may follow any operand.
#include "query/ident.h"
#include "query/keywords.h"
#include "query/parser.h"

namespace promsplit {

// metricExpr: ident [labelFilters] | labelFilters
Result<MetricExpr*> parser::parseMetricExpr() {
  auto* me = arena.New<MetricExpr>();
  if (lex.kind() == Tok::kIdent) {
    // The metric name is the first filter, on __name__, with the name as
    // its value.
    me->metricName = Name(lex.Token());
    me->hasMetricName = true;
    PS_RETURN_IF_ERROR(lex.Next());
    if (lex.kind() != Tok::kLBrace) return me;
  }
  SpanBuilder<labelFilterExpr*> filters(arena);
  PS_RETURN_IF_ERROR(parseLabelFilters(filters));
  me->labelFilters = filters.Finish();
  return me;
}

// labelFilters: "{" [labelFilterExpr {"," labelFilterExpr} [","]] "}"
Status parser::parseLabelFilters(SpanBuilder<labelFilterExpr*>& out) {
  PS_RETURN_IF_ERROR(expect(Tok::kLBrace, "labelFilters: unexpected token %q; want \"{\""));
  PS_RETURN_IF_ERROR(
      parseList(Tok::kRBrace, "labelFilters: unexpected token %q; want \",\", \"}\"", [&]() -> Status {
        PS_ASSIGN_OR_RETURN(labelFilterExpr * lfe, parseLabelFilterExpr());
        out.push_back(lfe);
        return Status();
      }));
  return lex.Next();
}

// labelFilterExpr: ident [("=" | "!=" | "=~" | "!~") stringExpr]
Result<labelFilterExpr*> parser::parseLabelFilterExpr() {
  PS_RETURN_IF_ERROR(
      check(lex.kind() == Tok::kIdent, "labelFilterExpr: unexpected token %q; want \"ident\""));
  auto* lfe = arena.New<labelFilterExpr>();
  lfe->Label = Name(lex.Token());
  PS_RETURN_IF_ERROR(lex.Next());
  const Token& op = lex.tok();
  if (op.kind == Tok::kFilterOp) {
    // "=", "=~" or "!~".
    lfe->IsRegexp = op.text.size() == 2;
    lfe->IsNegative = op.text[0] == '!';
  } else if (op.is(BinaryOp::kNeq)) {
    lfe->IsNegative = true;
  } else if (op.kind == Tok::kComma || op.kind == Tok::kRBrace) {
    return lfe;  // a bare name: a template of filters, resolved by expansion
  } else {
    return Err(
        "labelFilterExpr: unexpected token %q; want \"=\", \"!=\", \"=~\", \"!~\", \",\", \"}\"",
        {op.text});
  }
  PS_RETURN_IF_ERROR(lex.Next());
  PS_ASSIGN_OR_RETURN(lfe->Value, parseStringExpr());
  return lfe;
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
