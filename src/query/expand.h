// WITH expansion: substitutes templates, resolves label filters and string
// values, and removes repeated filters and modifier labels. It never
// changes the tree it is given; it builds new nodes and reuses leaves.
#ifndef PROMSPLIT_QUERY_EXPAND_H_
#define PROMSPLIT_QUERY_EXPAND_H_

#include <cstddef>
#include <string_view>

#include "query/arena.h"
#include "query/ast.h"
#include "query/status.h"

namespace promsplit {

// Templates may nest and multiply: a template used twice in the body of
// another, forty levels deep, asks for 2^40 nodes. Expansion of one query
// may produce at most this many nodes (plus a share proportional to the
// query's length) and nest at most this deep.
inline constexpr size_t kMaxExpansionNodes = 1'000'000;
inline constexpr size_t kExpansionNodesPerQueryByte = 4;
inline constexpr int kMaxExpansionDepth = 3000;

// Expands e with the built-in templates as the outermost scope.
// queryLength scales the node budget.
Result<Expr*> ExpandWithExprs(Expr* e, size_t queryLength, Arena& arena);

// A selector whose only filter is the metric name.
MetricExpr* newMetricExpr(std::string_view name, Arena& arena);

// The filters without repeats, first occurrence kept.
Span<LabelFilter> removeDuplicateLabelFilters(Span<LabelFilter> lfs);

}  // namespace promsplit

#endif  // PROMSPLIT_QUERY_EXPAND_H_
