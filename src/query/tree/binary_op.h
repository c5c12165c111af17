// The binary operators as data: one row per operator holds everything the
// grammar, the folding of constants and the splitter need to know of it, so
// that nothing asks an operator's text once it is scanned.
#ifndef PROMSPLIT_QUERY_TREE_BINARY_OP_H_
#define PROMSPLIT_QUERY_TREE_BINARY_OP_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace promsplit {

// The operators in the order of their rows.
enum class BinaryOp : uint8_t {
  kPow,
  kMul,
  kDiv,
  kMod,
  kAtan2,
  kAdd,
  kSub,
  kEq,
  kNeq,
  kLt,
  kGt,
  kLte,
  kGte,
  kAnd,
  kUnless,
  kOr,
  kIf,
  kIfnot,
  kDefault,
};

enum class BinaryOpClass : uint8_t { kArithmetic, kComparison, kLogicalSet, kConditional };

struct BinaryOpInfo {
  BinaryOp id;
  std::string_view name;      // lower case
  std::string_view jsonName;  // name as a JSON string holds it ("<" is \u003c)
  int priority;               // higher binds tighter
  bool rightAssociative;      // "^" alone
  BinaryOpClass cls;
  // The operation on two numbers. A comparison gives 1 or 0 with bool,
  // otherwise the left operand when it holds and NaN when not.
  double (*eval)(double left, double right, bool isBool);
  // A comparison's verdict on the order of its operands (negative, zero or
  // positive, as strings compare); null for the other operators.
  bool (*holds)(int order);

  bool isComparison() const { return cls == BinaryOpClass::kComparison; }
  bool isLogicalSet() const { return cls == BinaryOpClass::kLogicalSet; }
};

constexpr size_t kBinaryOpCount = static_cast<size_t>(BinaryOp::kDefault) + 1;

namespace internal {
extern const std::array<BinaryOpInfo, kBinaryOpCount> kBinaryOpRows;
}  // namespace internal

// The row of op.
inline const BinaryOpInfo& binaryOpRow(BinaryOp op) {
  return internal::kBinaryOpRows[static_cast<size_t>(op)];
}

// The row of an operator token in any letter case, or null.
const BinaryOpInfo* LookupBinaryOp(std::string_view token);

}  // namespace promsplit

#endif  // PROMSPLIT_QUERY_TREE_BINARY_OP_H_
