// WITH blocks: template definitions in front of an expression.
#include "base/seen_set.h"
#include "query/grammar/parser.h"
#include "query/scanning/ident.h"
#include "query/scanning/keywords.h"

namespace promsplit {
namespace {

// The index of the first name that repeats an earlier one, or -1.
template <class T, class NameOf>
int64_t FirstRepeat(Span<T> items, NameOf nameOf) {
  SeenSet<std::string_view> seen;
  for (size_t i = 0; i < items.size; ++i) {
    if (!seen.Insert(nameOf(items[i]))) return static_cast<int64_t>(i);
  }
  return -1;
}

}  // namespace

// withExpr: "WITH" "(" [withArgExpr {"," withArgExpr} [","]] ")" expr
Result<withExpr*> parser::parseWithExpr() {
  // The caller has seen only that "with" comes before "(", so the keyword is checked again here
  // before the block is read.
  PS_RETURN_IF_ERROR(
      check(lex.tok().is(Word::kWith), "withExpr: unexpected token %q; want `WITH`"));
  PS_RETURN_IF_ERROR(lex.Next());
  PS_RETURN_IF_ERROR(expect(Tok::kLParen, "withExpr: unexpected token %q; want \"(\""));
  // parseList is entered at "(" and returns with ")" current, so the tokens of every argument are
  // consumed inside it.
  SpanBuilder<withArgExpr*> was(arena);
  PS_RETURN_IF_ERROR(
      parseList(Tok::kRParen, "withExpr: unexpected token %q; want \",\", \")\"", [&]() -> Status {
        PS_ASSIGN_OR_RETURN(withArgExpr * wa, parseWithArgExpr());
        was.push_back(wa);
        return Status();
      }));
  auto* we = arena.New<withExpr>();
  we->Was = was.Finish();
  // Repeated names fail here, before advancing past ")", so the body is never parsed for a block
  // that already fails.
  PS_RETURN_IF_ERROR(checkDuplicateWithArgNames(we->Was, arena));
  PS_RETURN_IF_ERROR(lex.Next());
  PS_ASSIGN_OR_RETURN(we->Expr, parseExpr());
  return we;
}

// withArgExpr: ident [identList] "=" expr
Result<withArgExpr*> parser::parseWithArgExpr() {
  PS_RETURN_IF_ERROR(
      check(lex.kind() == Tok::kIdent, "withArgExpr: unexpected token %q; want \"ident\""));
  auto* wa = arena.New<withArgExpr>();
  wa->Name = Name(lex.tok());
  PS_RETURN_IF_ERROR(lex.Next());
  // The argument list is optional: without "(" the name is a plain template.
  if (lex.kind() == Tok::kLParen) {
    bool present = false;
    Status st = parseIdentList(&wa->Args, &present);
    if (!st.ok()) return Err("withArgExpr: cannot parse args for %q: %s", {wa->Name, st.message()});
    // A name that repeats within its own arguments fails: for f(x, y, x) the index is 2 and the
    // message names "x".
    int64_t dup = FirstRepeat(wa->Args, [](std::string_view a) { return a; });
    if (dup >= 0) {
      return Err("withArgExpr: duplicate func arg found in %q: %q",
                 {wa->Name, wa->Args[static_cast<size_t>(dup)]});
    }
  }
  // The "=" is matched by its text rather than by a token kind.
  PS_RETURN_IF_ERROR(check(lex.Token() == "=", "withArgExpr: unexpected token %q; want \"=\""));
  PS_RETURN_IF_ERROR(lex.Next());
  Result<Expr*> body = parseExpr();
  if (!body.ok())
    return Err("withArgExpr: cannot parse %q: %s", {wa->Name, body.status().message()});
  wa->Expr = *body;
  return wa;
}

Status checkDuplicateWithArgNames(Span<withArgExpr*> was, Arena& arena) {
  // The index returned is the second occurrence of a name: for names a, b, a it is 2.
  int64_t dup = FirstRepeat(was, [](const withArgExpr* wa) { return wa->Name; });
  if (dup < 0) return Status();
  const withArgExpr* later = was[static_cast<size_t>(dup)];
  const withArgExpr* earlier = nullptr;
  // Scanning from the start always finds the earlier definition first, since no name before the
  // repeat is repeated itself; for a, b, a that is index 0.
  for (const withArgExpr* wa : was) {
    if (wa->Name == later->Name) {
      earlier = wa;
      break;
    }
  }
  // Both definitions are rendered in full for the message.
  std::string a, b;
  later->AppendString(a);
  earlier->AppendString(b);
  return Errorf(arena, "duplicate `with` arg name for: %s; previous one: %s", {a, b});
}

}  // namespace promsplit
