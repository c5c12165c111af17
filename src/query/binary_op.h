// The binary operators: their table, the predicates the grammar asks, and
// the evaluation of an operator on two constant numbers.
#ifndef PROMSPLIT_QUERY_BINARY_OP_H_
#define PROMSPLIT_QUERY_BINARY_OP_H_

#include <cstddef>
#include <string_view>

namespace promsplit {

enum class BinaryOpClass { kArithmetic, kComparison, kLogicalSet, kConditional };

struct BinaryOpInfo {
  std::string_view name;  // lower case
  int priority;           // higher binds tighter
  BinaryOpClass cls;
};

// The row of an operator token in any letter case, or null.
const BinaryOpInfo* LookupBinaryOp(std::string_view token);

inline bool isBinaryOp(std::string_view token) {
  return LookupBinaryOp(token) != nullptr;
}
// 0 for a token that is not an operator.
int binaryOpPriority(std::string_view token);
inline bool isRightAssociativeBinaryOp(std::string_view op) {
  return op == "^";
}
// op must be lower case (the tree stores operators so).
bool IsBinaryOpCmp(std::string_view op);
bool isBinaryOpLogicalSet(std::string_view token);

// Length of the longest operator at the start of s, matched in any letter
// case; 0 when none.
size_t scanBinaryOpPrefix(std::string_view s);

// The value of op applied to two numbers. Comparisons give 1 or 0 with
// isBool, otherwise left when they hold and NaN when not.
double binaryOpEvalNumber(std::string_view op, double left, double right, bool isBool);

}  // namespace promsplit

#endif  // PROMSPLIT_QUERY_BINARY_OP_H_
