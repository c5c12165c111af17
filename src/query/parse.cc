#include "query/parse.h"

#include "query/builtin_templates.h"
#include "query/expand.h"
#include "query/parser.h"
#include "query/simplify.h"

namespace promsplit {

ParseEnv SharedParseEnv(StackGuard stack) {
  return ParseEnv{stack, &RegexpCacheInstance(), true, nullptr};
}

Result<Expr*> Parse(std::string_view s, Arena& arena, const ParseEnv& env, size_t* stopOffset) {
  size_t ignored;
  if (stopOffset == nullptr) stopOffset = &ignored;
  parser p(arena, env.stack);
  p.lex.Init(s);
  if (Status st = p.lex.Next(); !st.ok()) {
    *stopOffset = p.lex.StopOffset();
    return Errorf(arena, "cannot find the first token: %s", {st.message()});
  }
  Result<Expr*> e = p.parseExpr();
  if (!e.ok()) {
    *stopOffset = p.lex.StopOffset();
    return Errorf(arena, "%s; unparsed data: %q", {e.status().message(), p.lex.Context()});
  }
  if (p.lex.kind() != Tok::kEnd) {
    *stopOffset = p.lex.StopOffset();
    return Errorf(arena, "unparsed data left: %q", {p.lex.Context()});
  }
  *stopOffset = kNoPosition;
  Result<Span<withArgExpr*>> builtins = env.sharedBuiltins
                                            ? getDefaultWithArgExprs(env.stack, arena)
                                            : parseDefaultWithArgExprs(env.stack, arena);
  if (!builtins.ok()) {
    return Errorf(arena, "cannot expand WITH expressions: %s", {builtins.status().message()});
  }
  ExpandEnv expandEnv{env.stack, env.regexps, env.front, *builtins};
  Result<Expr*> expanded = ExpandWithExprs(*e, s.size(), expandEnv, arena);
  if (!expanded.ok()) {
    return Errorf(arena, "cannot expand WITH expressions: %s", {expanded.status().message()});
  }
  Expr* tree = removeParensExpr(*expanded, arena);
  return simplifyConstants(tree, arena);
}

}  // namespace promsplit
