// Identifiers in operand position: metric names, function calls and
// aggregate calls, with their argument lists and modifiers.
#include <charconv>

#include "query/binary_op.h"
#include "query/ident.h"
#include "query/keywords.h"
#include "query/parser.h"

namespace promsplit {

// identExpr: the token after the identifier decides what it is.
Result<Expr*> parser::parseIdentExpr() {
  std::string_view ident = lex.Token;
  PS_RETURN_IF_ERROR(lex.Next());
  std::string_view t = lex.Token;
  auto metric = [this]() -> Result<Expr*> {
    lex.Prev();
    PS_ASSIGN_OR_RETURN(MetricExpr * me, parseMetricExpr());
    return static_cast<Expr*>(me);
  };
  auto call = [this, ident]() -> Result<Expr*> {
    lex.Prev();
    if (isAggrFunc(ident)) {
      PS_ASSIGN_OR_RETURN(AggrFuncExpr * ae, parseAggrFuncExpr());
      return static_cast<Expr*>(ae);
    }
    PS_ASSIGN_OR_RETURN(FuncExpr * fe, parseFuncExpr());
    return static_cast<Expr*>(fe);
  };

  if (isEOF(t) || isOffset(t)) return metric();
  // Keyword operators are identifier tokens too, so an aggregate name
  // followed by any word is an aggregate with a leading modifier.
  if (isIdentPrefix(t)) return isAggrFunc(ident) ? call() : metric();
  if (LookupBinaryOp(t) != nullptr) return metric();
  if (t == "(") return call();
  if (t == "{" || t == "[" || t == ")" || t == "," || t == "@") return metric();
  return Err("identExpr: unexpected token %q; want \"(\", \"{\", \"[\", \")\", \",\" or \"@\"",
             {t});
}

// funcExpr: ident argList [keep_metric_names]
Result<FuncExpr*> parser::parseFuncExpr() {
  PS_RETURN_IF_ERROR(
      check(isIdentPrefix(lex.Token), "FuncExpr: unexpected token %q; want \"ident\""));
  auto* fe = arena.New<FuncExpr>();
  fe->Name = Name(lex.Token);
  PS_RETURN_IF_ERROR(lex.Next());
  PS_RETURN_IF_ERROR(expect("(", "FuncExpr; unexpected token %q; want \"(\""));
  PS_ASSIGN_OR_RETURN(fe->Args, parseArgListExpr());
  if (isKeepMetricNames(lex.Token)) {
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
  std::string_view name = LookupAggrFunc(lex.Token);
  PS_RETURN_IF_ERROR(
      check(!name.empty(), "AggrFuncExpr: unexpected token %q; want aggregate func"));
  auto* ae = arena.New<AggrFuncExpr>();
  ae->Name = name;
  PS_RETURN_IF_ERROR(lex.Next());
  if (isIdentPrefix(lex.Token)) {
    PS_RETURN_IF_ERROR(check(isAggrFuncModifier(lex.Token),
                             "AggrFuncExpr: unexpected token %q; want aggregate func modifier"));
    PS_ASSIGN_OR_RETURN(ae->Modifier, parseModifierExpr());
  } else {
    PS_RETURN_IF_ERROR(expect("(", "AggrFuncExpr: unexpected token %q; want \"(\""));
  }
  PS_ASSIGN_OR_RETURN(ae->Args, parseArgListExpr());
  if (ae->Modifier->empty() && isAggrFuncModifier(lex.Token)) {
    PS_ASSIGN_OR_RETURN(ae->Modifier, parseModifierExpr());
  }
  if (EqualsLower(lex.Token, "limit")) {
    PS_RETURN_IF_ERROR(lex.Next());
    std::string_view reason = ParseLimit(lex.Token, &ae->Limit);
    if (!reason.empty()) {
      std::string why = Sprintf("parsing %q: %s", {lex.Token, reason});
      return Err("cannot parse limit %q: %s", {lex.Token, why});
    }
    PS_RETURN_IF_ERROR(lex.Next());
  }
  return ae;
}

// modifierExpr: word identList; the list is optional after group_left and
// group_right.
Result<const ModifierExpr*> parser::parseModifierExpr() {
  PS_RETURN_IF_ERROR(
      check(isIdentPrefix(lex.Token), "ModifierExpr: unexpected token %q; want \"ident\""));
  auto* m = arena.New<ModifierExpr>();
  m->Op = LookupModifierWord(lex.Token);
  if (m->Op.empty()) {
    // Callers pass only modifier words; lower-case anything else as is.
    char* p = arena.AllocateBytes(lex.Token.size());
    for (size_t i = 0; i < lex.Token.size(); ++i) p[i] = ToLowerAscii(lex.Token[i]);
    m->Op = std::string_view(p, lex.Token.size());
  }
  PS_RETURN_IF_ERROR(lex.Next());
  if (isBinaryOpJoinModifier(m->Op) && lex.Token != "(") return static_cast<const ModifierExpr*>(m);
  PS_RETURN_IF_ERROR(parseIdentList(&m->Args, &m->hasArgs));
  return static_cast<const ModifierExpr*>(m);
}

// identList: "(" [ident {"," ident} [","]] ")"; absent when it names no label.
Status parser::parseIdentList(Span<std::string_view>* names, bool* present) {
  PS_RETURN_IF_ERROR(expect("(", "identList: unexpected token %q; want \"(\""));
  SpanBuilder<std::string_view> list(arena);
  PS_RETURN_IF_ERROR(
      parseList(")", "identList: unexpected token %q; want \",\", \")\"", [&]() -> Status {
        PS_RETURN_IF_ERROR(
            check(isIdentPrefix(lex.Token), "identList: unexpected token %q; want \"ident\""));
        list.push_back(Name(lex.Token));
        return lex.Next();
      }));
  PS_RETURN_IF_ERROR(lex.Next());
  *names = list.Finish();
  *present = !list.empty();
  return Status();
}

// argList: "(" [expr {"," expr} [","]] ")"
Result<Span<Expr*>> parser::parseArgListExpr() {
  PS_RETURN_IF_ERROR(expect("(", "argList: unexpected token %q; want \"(\""));
  SpanBuilder<Expr*> args(arena);
  PS_RETURN_IF_ERROR(
      parseList(")", "argList: unexpected token %q; want \",\", \")\"", [&]() -> Status {
        PS_ASSIGN_OR_RETURN(Expr * e, parseExpr());
        args.push_back(e);
        return Status();
      }));
  PS_RETURN_IF_ERROR(lex.Next());
  return args.Finish();
}

}  // namespace promsplit
