// Repeated label filters of a selector and repeated labels of a modifier
// list are dropped, the first of each kept, in place and in order.
#ifndef PROMSPLIT_QUERY_TREE_DEDUPE_H_
#define PROMSPLIT_QUERY_TREE_DEDUPE_H_

#include <cstddef>
#include <string_view>

#include "base/span.h"
#include "query/tree/ast.h"

namespace promsplit {

// Two filters repeat each other exactly when their canonical texts are
// equal, that is when label, value and both flags agree.
Span<LabelFilter> removeDuplicateLabelFilters(Span<LabelFilter> lfs);

Span<std::string_view> removeDuplicateNames(Span<std::string_view> names);

// A list can be kept free of repeats as it is parsed: while it holds no
// more than kFewItems, a new item is compared with each kept before it; a
// longer list is left to the functions above, which keep the same ones.
inline constexpr size_t kFewItems = 8;
inline bool repeatsAny(const LabelFilter& lf, const LabelFilter* kept, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (kept[i].Same(lf)) return true;
  }
  return false;
}
inline bool repeatsAny(std::string_view name, const std::string_view* kept, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (kept[i] == name) return true;
  }
  return false;
}

}  // namespace promsplit

#endif  // PROMSPLIT_QUERY_TREE_DEDUPE_H_
