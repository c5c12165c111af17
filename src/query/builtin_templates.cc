/*
 * Parses the five built-in template texts once per process into an arena that is never freed, then
 * hands out the same span. Each text must parse as a template definition, and no two names may
 * repeat. Any failure stops the process through Fatal, so a broken text shows up on first use.
 */
#include "query/builtin_templates.h"

#include <array>
#include <mutex>
#include <string>

#include "query/format.h"
#include "query/parser.h"

namespace promsplit {
namespace {

constexpr std::array<std::string_view, 5> kTexts = {
    "ru(freev, maxv) = clamp_min(maxv - clamp_min(freev, 0), 0) / clamp_min(maxv, 0) * 100",
    "ttf(freev) = smooth_exponential(\n"
    "\t\t\t\tclamp_max(clamp_max(-freev, 0) / clamp_max(deriv_fast(freev), 0), 365*24*3600),\n"
    "\t\t\t\tclamp_max(step()/300, 1)\n"
    "\t\t\t)",
    "median_over_time(m) = quantile_over_time(0.5, m)",
    "range_median(q) = range_quantile(0.5, q)",
    "alias(q, name) = label_set(q, \"__name__\", name)",
};

withArgExpr* mustParseWithArgExpr(std::string_view s, Arena& arena) {
  parser p(arena);
  // The lexer is moved onto the first token before parseWithArgExpr, which starts from the current
  // token.
  p.lex.Init(s);
  if (Status st = p.lex.Next(); !st.ok()) {
    Fatal(Sprintf("cannot find the first token in %q: %s", {s, st.message()}));
  }
  Result<withArgExpr*> wa = p.parseWithArgExpr();
  if (!wa.ok()) {
    Fatal(Sprintf("cannot parse %q: %s; unparsed data: %q",
                  {s, wa.status().message(), p.lex.Context()}));
  }
  return *wa;
}

Span<withArgExpr*> prepareWithArgExprs(Span<const std::string_view> ss, Arena& arena) {
  // The pointer array lives in the same arena as the parsed templates.
  withArgExpr** was = arena.NewArray<withArgExpr*>(ss.size);
  for (size_t i = 0; i < ss.size; ++i) was[i] = mustParseWithArgExpr(ss[i], arena);
  Span<withArgExpr*> result{was, ss.size};
  if (Status st = checkDuplicateWithArgNames(result, arena); !st.ok()) Fatal(st.message());
  return result;
}

std::once_flag defaultWithArgExprsOnce;
Span<withArgExpr*> defaultWithArgExprs;

}  // namespace

Span<const std::string_view> defaultWithArgExprTexts() {
  return {kTexts.data(), kTexts.size()};
}

Span<withArgExpr*> getDefaultWithArgExprs() {
  // call_once makes concurrent first callers wait for a single parse; later calls only read the
  // span.
  std::call_once(defaultWithArgExprsOnce, [] {
    // Never released: the templates live as long as the process.
    static Arena* arena = new Arena(4096);
    defaultWithArgExprs = prepareWithArgExprs(defaultWithArgExprTexts(), *arena);
  });
  return defaultWithArgExprs;
}

}  // namespace promsplit
