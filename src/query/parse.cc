#include "query/parse.h"

#include "query/grammar/builtin_templates.h"
#include "query/grammar/parser.h"
#include "query/regexps/regexp_check.h"
#include "query/rewriting/expand.h"
#include "query/rewriting/simplify.h"

namespace promsplit {
namespace {

// The grammar over the whole text: the syntax tree, or the parse's error
// with where it stopped.
Result<Expr*> parseText(parser& p, std::string_view s, size_t* stopOffset) {
  Arena& arena = p.arena;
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
  return e;
}

Status expansionError(Arena& arena, Status st) {
  return Errorf(arena, "cannot expand WITH expressions: %s", {st.message()});
}

// Whether every check a direct parse deferred is of a literal regexp, as
// in most queries that have checks: those compile, and the query holds
// each as it is written, which keeps them within its budget (see
// kLiteralRegexpOverhead).
bool onlyWrittenLiteralRegexps(const parser& p, const ParseEnv& env) {
  if (env.engineRegexps) return false;
  for (size_t i = 0; i < p.checks.size(); ++i) {
    const DeferredCheck& c = p.checks.data()[i];
    if (!c.failure.ok() || !isLiteralRegexp(c.filter.Value())) return false;
  }
  return true;
}

// The checks a direct parse deferred, in the order of the query: the
// first failure. Most queries have none, or literal regexps alone, and
// skip this with its checker.
Status runDeferredChecks(const parser& p, std::string_view s, const ParseEnv& env,
                         Origins* origins) {
  if (onlyWrittenLiteralRegexps(p, env)) return Status();
  RegexpChecker regexps({env.front, env.regexps, env.engineRegexps}, s.size(), p.arena);
  for (size_t i = 0; i < p.checks.size(); ++i) {
    const DeferredCheck& c = p.checks.data()[i];
    Status st = c.failure.ok() ? regexps.Check(c.filter) : c.failure;
    if (!st.ok()) {
      SourceSpan place;
      if (origins != nullptr && origins->FindCheckPlace(i, &place)) origins->ErrorPlace(place);
      return st;
    }
  }
  return Status();
}

}  // namespace

ParseEnv SharedParseEnv(StackGuard stack) {
  return ParseEnv{stack, &RegexpCacheInstance(), true, nullptr};
}

// Most queries have no WITH block and call no built-in template: for them
// expansion would only decode strings, resolve and check label filters,
// and drop repeats, which the direct parse does as it goes. The others are
// parsed again for expansion.
// Both entries share it; the plain one passes no origins, and pays only
// for the tests of the hook (see Origins).
[[gnu::always_inline]] static inline Result<Expr*> parseQuery(std::string_view s, Arena& arena,
                                                              const ParseEnv& env,
                                                              size_t* stopOffset,
                                                              Origins* origins) {
  size_t ignored;
  if (stopOffset == nullptr) stopOffset = &ignored;
  if (!env.forceExpansion) {
    parser p(arena, env.stack, /*direct=*/true);
    p.origins = origins;
    Result<Expr*> e = parseText(p, s, stopOffset);
    if (!p.bailedOut()) {
      if (!e.ok()) return e;
      if (!p.checks.empty()) {
        Status st = runDeferredChecks(p, s, env, origins);
        if (!st.ok()) return expansionError(arena, st);
      }
      return p.foldable ? simplifyConstants(*e, arena, origins) : *e;
    }
  }
  parser p(arena, env.stack);
  p.origins = origins;
  PS_ASSIGN_OR_RETURN(Expr * e, parseText(p, s, stopOffset));
  Result<Span<withArgExpr*>> builtins = env.sharedBuiltins
                                            ? getDefaultWithArgExprs(env.stack, arena)
                                            : parseDefaultWithArgExprs(env.stack, arena);
  if (!builtins.ok()) return expansionError(arena, builtins.status());
  ExpandEnv expandEnv{env.stack, env.regexps, env.front, *builtins, origins, env.engineRegexps};
  Result<Expr*> expanded = ExpandWithExprs(e, s.size(), expandEnv, arena);
  if (!expanded.ok()) return expansionError(arena, expanded.status());
  Expr* tree = removeParensExpr(*expanded, arena, origins);
  return simplifyConstants(tree, arena, origins);
}

Result<Expr*> Parse(std::string_view s, Arena& arena, const ParseEnv& env, size_t* stopOffset) {
  return parseQuery(s, arena, env, stopOffset, nullptr);
}

Result<Expr*> ParseWithOrigins(std::string_view s, Arena& arena, const ParseEnv& env,
                               size_t* stopOffset, Origins* origins) {
  return parseQuery(s, arena, env, stopOffset, origins);
}

}  // namespace promsplit
