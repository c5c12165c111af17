// The split tree: the syntax tree cut at its logical operators (and, or,
// unless; recursively) and at its comparison operators (one level).
//
// It is not built as records of its own: its nodes are listed in pre-order
// with the places of their codes in the canonical text of the whole query,
// rendered once, as the document holds it (escaped for JSON). Every node's
// code is a piece of the root's.
#ifndef PROMSPLIT_PROMQL_SPLIT_H_
#define PROMSPLIT_PROMQL_SPLIT_H_

#include <cstddef>
#include <string>
#include <vector>

#include "base/out_buffer.h"
#include "query/tree/ast.h"

namespace promsplit::promql {

struct SplitNode {
  // The node's expression: for a split node, the BinaryOpExpr that is cut;
  // for a leaf, whatever it is.
  const Expr* expr;
  bool isSplit;
  // The node's code: the bytes [begin, end) of the escaped text.
  size_t begin = 0, end = 0;
};

// Whether expr is a split node where it stands: at the root or under a
// logical split node, a logical or comparison operation is one; under a
// comparison nothing is.
bool isSplitNode(const Expr* expr, bool underComparison);

// Renders the canonical text of root, escaped for JSON, into *escaped and
// lists the split tree's nodes in pre-order into *nodes (both cleared
// first). Returns false when the escaped text is longer than maxSize.
// scratch is room for the rare piece of text that needs escaping.
bool SplitAndRender(const Expr* root, size_t maxSize, OutBuffer* escaped,
                    std::vector<SplitNode>* nodes, std::string* scratch);

}  // namespace promsplit::promql

#endif  // PROMSPLIT_PROMQL_SPLIT_H_
