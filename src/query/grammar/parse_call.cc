// Identifiers in operand position: metric names, function calls and
// aggregate calls, with their argument lists and modifiers.
#include <charconv>

#include "query/grammar/builtin_templates.h"
#include "query/grammar/parser.h"
#include "query/scanning/ident.h"
#include "query/scanning/keywords.h"
#include "query/tree/binary_op.h"
#include "query/tree/dedupe.h"

namespace promsplit {

// identExpr: the token after the identifier decides what it is.
Result<Expr*> parser::parseIdentExpr() {
  bool aggregate = lex.tok().is(Word::kAggregate);
  PS_RETURN_IF_ERROR(lex.Next());
  const Token& t = lex.tok();
  auto metric = [this]() -> Result<Expr*> {
    lex.Prev();
    PS_ASSIGN_OR_RETURN(MetricExpr * me, parseMetricExpr());
    return static_cast<Expr*>(me);
  };
  auto call = [this, aggregate]() -> Result<Expr*> {
    lex.Prev();
    if (aggregate) {
      PS_ASSIGN_OR_RETURN(AggrFuncExpr * ae, parseAggrFuncExpr());
      return static_cast<Expr*>(ae);
    }
    PS_ASSIGN_OR_RETURN(FuncExpr * fe, parseFuncExpr());
    return static_cast<Expr*>(fe);
  };

  switch (t.kind) {
    case Tok::kEnd:
      return metric();
    case Tok::kIdent:
      // Keyword operators are identifier tokens too, so an aggregate name
      // followed by any word is an aggregate with a leading modifier.
      if (t.is(Word::kOffset)) return metric();
      return aggregate ? call() : metric();
    case Tok::kOperator:
    case Tok::kLBrace:
    case Tok::kLBracket:
    case Tok::kRParen:
    case Tok::kComma:
    case Tok::kAt:
      return metric();
    case Tok::kLParen:
      return call();
    default:
      return Err("identExpr: unexpected token %q; want \"(\", \"{\", \"[\", \")\", \",\" or \"@\"",
                 {t.text});
  }
}

// funcExpr: ident argList [keep_metric_names]
Result<FuncExpr*> parser::parseFuncExpr() {
  PS_RETURN_IF_ERROR(
      check(lex.kind() == Tok::kIdent, "FuncExpr: unexpected token %q; want \"ident\""));
  auto* fe = arena.New<FuncExpr>();
  fe->Name = Name(lex.tok());
  fe->plainName = lex.tok().plain;
  // A call of a built-in template is replaced by the template's body.
  if (direct_ && isBuiltinTemplateName(fe->Name)) return bailOut();
  PS_RETURN_IF_ERROR(lex.Next());
  PS_RETURN_IF_ERROR(expect(Tok::kLParen, "FuncExpr; unexpected token %q; want \"(\""));
  PS_ASSIGN_OR_RETURN(fe->Args, parseArgListExpr());
  if (lex.tok().is(Word::kKeepMetricNames)) {
    fe->KeepMetricNames = true;
    PS_RETURN_IF_ERROR(lex.Next());
  }
  return fe;
}

namespace {

// A limit is an optionally signed run of decimal digits within int32.
// Returns the failure reason, or empty on success.
std::string_view ParseLimit(std::string_view s, int32_t* v) {
  std::string_view digits = s;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  if (digits.empty()) return "invalid syntax";
  for (char c : digits) {
    if (c < '0' || c > '9') return "invalid syntax";
  }
  const char* first = s.data() + (s[0] == '+' ? 1 : 0);
  auto [ptr, ec] = std::from_chars(first, s.data() + s.size(), *v);
  if (ec == std::errc::result_out_of_range) return "value out of range";
  if (ec != std::errc() || ptr != s.data() + s.size()) return "invalid syntax";
  return {};
}

}  // namespace

// aggrFuncExpr: name [modifier] argList [modifier] [limit N]
Result<AggrFuncExpr*> parser::parseAggrFuncExpr() {
  const Keyword* name = lex.tok().keyword;
  PS_RETURN_IF_ERROR(check(name != nullptr && name->word == Word::kAggregate,
                           "AggrFuncExpr: unexpected token %q; want aggregate func"));
  auto* ae = arena.New<AggrFuncExpr>();
  ae->Name = name->name;
  PS_RETURN_IF_ERROR(lex.Next());
  auto isModifier = [this] {
    return lex.tok().keyword != nullptr && lex.tok().keyword->isAggrFuncModifier();
  };
  if (lex.kind() == Tok::kIdent) {
    PS_RETURN_IF_ERROR(
        check(isModifier(), "AggrFuncExpr: unexpected token %q; want aggregate func modifier"));
    PS_ASSIGN_OR_RETURN(ae->Modifier, parseModifierExpr());
  } else {
    PS_RETURN_IF_ERROR(expect(Tok::kLParen, "AggrFuncExpr: unexpected token %q; want \"(\""));
  }
  PS_ASSIGN_OR_RETURN(ae->Args, parseArgListExpr());
  if (ae->Modifier->empty() && isModifier()) {
    PS_ASSIGN_OR_RETURN(ae->Modifier, parseModifierExpr());
  }
  if (lex.tok().is(Word::kLimit)) {
    PS_RETURN_IF_ERROR(lex.Next());
    std::string_view reason = ParseLimit(lex.Token(), &ae->Limit);
    if (!reason.empty()) {
      std::string why = Sprintf("parsing %q: %s", {lex.Token(), reason});
      return Err("cannot parse limit %q: %s", {lex.Token(), why});
    }
    PS_RETURN_IF_ERROR(lex.Next());
  }
  return ae;
}

// modifierExpr: word identList; the list is optional after group_left and
// group_right.
Result<const ModifierExpr*> parser::parseModifierExpr() {
  PS_RETURN_IF_ERROR(
      check(lex.kind() == Tok::kIdent, "ModifierExpr: unexpected token %q; want \"ident\""));
  // Callers pass only modifier words.
  const Keyword* word = lex.tok().keyword;
  auto* m = arena.New<ModifierExpr>();
  m->Op = word->name;
  PS_RETURN_IF_ERROR(lex.Next());
  if (word->isJoinModifier() && lex.kind() != Tok::kLParen) {
    return static_cast<const ModifierExpr*>(m);
  }
  // Expansion drops repeated labels; a direct parse is the final tree, and
  // drops them as it reads them.
  PS_RETURN_IF_ERROR(parseIdentList(&m->Args, &m->hasArgs, direct_, &m->plainArgs));
  if (direct_ && m->Args.size > kFewItems) m->Args = removeDuplicateNames(m->Args);
  return static_cast<const ModifierExpr*>(m);
}

// identList: "(" [ident {"," ident} [","]] ")"; absent when it names no label.
Status parser::parseIdentList(Span<std::string_view>* names, bool* present, bool dropRepeats,
                              bool* plain) {
  PS_RETURN_IF_ERROR(expect(Tok::kLParen, "identList: unexpected token %q; want \"(\""));
  SpanBuilder<std::string_view> list(arena);
  bool allPlain = true;
  PS_RETURN_IF_ERROR(
      parseList(Tok::kRParen, "identList: unexpected token %q; want \",\", \")\"", [&]() -> Status {
        PS_RETURN_IF_ERROR(
            check(lex.kind() == Tok::kIdent, "identList: unexpected token %q; want \"ident\""));
        std::string_view name = Name(lex.tok());
        allPlain &= lex.tok().plain;
        if (!dropRepeats || list.size() > kFewItems ||
            !repeatsAny(name, list.data(), list.size())) {
          list.push_back(name);
        }
        return lex.Next();
      }));
  PS_RETURN_IF_ERROR(lex.Next());
  *names = list.Finish();
  *present = !list.empty();
  if (plain != nullptr) *plain = allPlain;
  return Status();
}

// argList: "(" [expr {"," expr} [","]] ")"
Result<Span<Expr*>> parser::parseArgListExpr() {
  PS_RETURN_IF_ERROR(expect(Tok::kLParen, "argList: unexpected token %q; want \"(\""));
  SpanBuilder<Expr*> args(arena);
  PS_RETURN_IF_ERROR(
      parseList(Tok::kRParen, "argList: unexpected token %q; want \",\", \")\"", [&]() -> Status {
        PS_ASSIGN_OR_RETURN(Expr * e, parseExpr());
        args.push_back(e);
        return Status();
      }));
  PS_RETURN_IF_ERROR(lex.Next());
  return args.Finish();
}

}  // namespace promsplit
