// What a node of the split tree is: the class of a split node's operator,
// or the construct at the top of a leaf.
#ifndef PROMSPLIT_FACTS_NODE_KIND_H_
#define PROMSPLIT_FACTS_NODE_KIND_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "query/tree/ast.h"

namespace promsplit::facts {

enum class NodeKind : uint8_t {
  // Split nodes.
  kLogical,     // and, or, unless
  kComparison,  // ==, !=, >, <, >=, <= at the split level
  // Leaves.
  kSelector,     // a series selector, with or without a range, offset or @
  kSubquery,     // a range with a step ([5m:1m], [5m:]) or over what is not a selector
  kNumber,       // a number (a folded constant too)
  kString,       // a string (strings joined with + too)
  kDuration,     // a duration standing as an operand (x @ 5m gives the selector)
  kFunction,     // a call of a function
  kAggregation,  // a call of an aggregate function
  kOperation,    // a binary operation: arithmetic, or a set or comparison
                 // operation below the split level, or a unary minus
  kList,         // a parenthesised list of no expression or of two or more
};

inline constexpr size_t kNodeKinds = static_cast<size_t>(NodeKind::kList) + 1;

namespace internal {
struct KindRow {
  NodeKind kind;
  std::string_view name;
};

inline constexpr std::array<KindRow, kNodeKinds> kKinds = {{
    {NodeKind::kLogical, "logical"},
    {NodeKind::kComparison, "comparison"},
    {NodeKind::kSelector, "selector"},
    {NodeKind::kSubquery, "subquery"},
    {NodeKind::kNumber, "number"},
    {NodeKind::kString, "string"},
    {NodeKind::kDuration, "duration"},
    {NodeKind::kFunction, "function"},
    {NodeKind::kAggregation, "aggregation"},
    {NodeKind::kOperation, "operation"},
    {NodeKind::kList, "list"},
}};

constexpr bool RowsInOrder() {
  for (size_t i = 0; i < kKinds.size(); ++i) {
    if (static_cast<size_t>(kKinds[i].kind) != i) return false;
  }
  return true;
}
static_assert(RowsInOrder(), "kKinds has one row per NodeKind, in its order");
}  // namespace internal

// The kind's name, as the facts document writes it.
constexpr std::string_view KindName(NodeKind kind) {
  return internal::kKinds[static_cast<size_t>(kind)].name;
}

// The kind of e as a node of the split tree; split tells a split node.
NodeKind KindOf(const Expr* e, bool split);

}  // namespace promsplit::facts

#endif  // PROMSPLIT_FACTS_NODE_KIND_H_
