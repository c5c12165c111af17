// WITH expansion: substitutes templates, resolves label filters and string
// values, and removes repeated filters and modifier labels. The query's own
// container nodes are rebuilt in place (each is expanded exactly once);
// template bodies and bound arguments are copied at every use.
#ifndef PROMSPLIT_QUERY_REWRITING_EXPAND_H_
#define PROMSPLIT_QUERY_REWRITING_EXPAND_H_

#include <cstddef>
#include <string_view>

#include "base/arena.h"
#include "base/span.h"
#include "base/stack_guard.h"
#include "base/status.h"
#include "query/regexps/regexp_cache.h"
#include "query/tree/ast.h"
#include "query/tree/origins.h"

namespace promsplit {

// Templates may nest and multiply: a template used twice in the body of
// another, forty levels deep, asks for 2^40 nodes. Expansion of one query
// may produce at most this many nodes (plus a share proportional to the
// query's length) and nest at most this deep.
inline constexpr size_t kMaxExpansionNodes = 1'000'000;
inline constexpr size_t kExpansionNodesPerQueryByte = 4;
inline constexpr int kMaxExpansionDepth = 3000;

// The text that templates put into the split tree's document, counted as
// the document writes it (escaped), once for every code it appears in: a
// template that doubles its argument under "or", applied a few times,
// multiplies both the text and the depth it is repeated at.
inline constexpr size_t kMaxTemplateDocumentBytes = size_t{16} << 20;
inline constexpr size_t kTemplateDocumentBytesPerQueryByte = 1024;

// What expansion takes from its caller besides the tree.
struct ExpandEnv {
  StackGuard stack;                   // of the calling thread
  regexpCache* regexps = nullptr;     // shared compile outcomes; null: compile anew
  regexpFrontCache* front = nullptr;  // the thread's way into regexps, when it keeps one
  Span<withArgExpr*> builtins;        // the outermost scope
  Origins* origins = nullptr;         // told of template uses, when set
  bool engineRegexps = false;         // see ParseEnv
};

// Expands e. queryLength scales the budgets.
Result<Expr*> ExpandWithExprs(Expr* e, size_t queryLength, const ExpandEnv& env, Arena& arena);

}  // namespace promsplit

#endif  // PROMSPLIT_QUERY_REWRITING_EXPAND_H_
