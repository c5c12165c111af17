// Repeated label filters of a selector and repeated labels of a modifier
// list are dropped, the first of each kept, in place and in order.
#ifndef PROMSPLIT_QUERY_TREE_DEDUPE_H_
#define PROMSPLIT_QUERY_TREE_DEDUPE_H_

#include <string_view>

#include "base/span.h"
#include "query/tree/ast.h"

namespace promsplit {

// Two filters repeat each other exactly when their canonical texts are
// equal, that is when label, value and both flags agree.
Span<LabelFilter> removeDuplicateLabelFilters(Span<LabelFilter> lfs);

Span<std::string_view> removeDuplicateNames(Span<std::string_view> names);

}  // namespace promsplit

#endif  // PROMSPLIT_QUERY_TREE_DEDUPE_H_
