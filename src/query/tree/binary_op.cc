/*
 * Builds the constant table of binary-operator rows in the order of the BinaryOp enum, using two
 * row builders. Comparison makes the six comparisons, with a keep-or-drop eval and a holds test on
 * an order sign. Other makes the rest, whose name doubles as the JSON name and whose holds is
 * null. Static asserts check at compile time that row i describes operator i, and that only "^" is
 * right-associative and binds tightest. LookupBinaryOp narrows a token to at most two rows by its
 * lowercased first byte, then compares the whole token against each.
 */
#include "query/tree/binary_op.h"

#include <array>

#include "base/ascii.h"
#include "query/tree/binary_op_funcs.h"

namespace promsplit {
namespace {

using B = BinaryOp;
using C = BinaryOpClass;

// Rows of comparisons and of the others, so that each row reads as one line.
template <bool (*Test)(double, double), bool (*Holds)(int)>
constexpr BinaryOpInfo Comparison(B id, std::string_view name, std::string_view jsonName) {
  // Priority 3 puts every comparison below the additive operators (4) and above "and" and "unless"
  // (2). No comparison associates to the right.
  return {id,
          name,
          jsonName,
          3,
          false,
          C::kComparison,
          [](double l, double r, bool isBool) {
            // For 3 < 5 the result is 3, or 1.0 with bool; for 5 < 3 it is NaN, or 0.0.
            bool ok = Test(l, r);
            if (isBool) return ok ? 1.0 : 0.0;
            return ok ? l : binaryop::kNaN;
          },
          Holds};
}

// The eval ignores the bool flag. The name serves as the JSON name too, since none of these names
// holds "<", ">" or "&".
template <double (*Eval)(double, double)>
constexpr BinaryOpInfo Other(B id, std::string_view name, int priority, C cls,
                             bool rightAssociative = false) {
  return {id,
          name,
          name,
          priority,
          rightAssociative,
          cls,
          [](double l, double r, bool) { return Eval(l, r); },
          nullptr};
}

// On two plain numbers "and" and "or" keep the left operand, while "unless" gives NaN.
double Left(double l, double) {
  return l;
}
double None(double, double) {
  return binaryop::kNaN;
}

// Each takes the sign of an order: for example Less(-1) and NotGreater(0) hold, while Greater(0)
// does not.
bool Same(int order) {
  return order == 0;
}
bool Differ(int order) {
  return order != 0;
}
bool Less(int order) {
  return order < 0;
}
bool Greater(int order) {
  return order > 0;
}
bool NotGreater(int order) {
  return order <= 0;
}
bool NotLess(int order) {
  return order >= 0;
}

}  // namespace

// Priorities from tightest to loosest: "^" 6, "*" "/" "%" "atan2" 5, "+" "-" 4, the comparisons 3,
// "and" "unless" 2, "or" 1, "if" "ifnot" 0, "default" -1.
constexpr std::array<BinaryOpInfo, kBinaryOpCount> internal::kBinaryOpRows = {{
    Other<binaryop::Pow>(B::kPow, "^", 6, C::kArithmetic, true),
    Other<binaryop::Mul>(B::kMul, "*", 5, C::kArithmetic),
    Other<binaryop::Div>(B::kDiv, "/", 5, C::kArithmetic),
    Other<binaryop::Mod>(B::kMod, "%", 5, C::kArithmetic),
    Other<binaryop::Atan2>(B::kAtan2, "atan2", 5, C::kArithmetic),
    Other<binaryop::Plus>(B::kAdd, "+", 4, C::kArithmetic),
    Other<binaryop::Minus>(B::kSub, "-", 4, C::kArithmetic),
    Comparison<binaryop::Eq, Same>(B::kEq, "==", "=="),
    Comparison<binaryop::Neq, Differ>(B::kNeq, "!=", "!="),
    Comparison<binaryop::Lt, Less>(B::kLt, "<", "\\u003c"),
    Comparison<binaryop::Gt, Greater>(B::kGt, ">", "\\u003e"),
    Comparison<binaryop::Lte, NotGreater>(B::kLte, "<=", "\\u003c="),
    Comparison<binaryop::Gte, NotLess>(B::kGte, ">=", "\\u003e="),
    Other<Left>(B::kAnd, "and", 2, C::kLogicalSet),
    Other<None>(B::kUnless, "unless", 2, C::kLogicalSet),
    Other<Left>(B::kOr, "or", 1, C::kLogicalSet),
    Other<binaryop::If>(B::kIf, "if", 0, C::kConditional),
    Other<binaryop::Ifnot>(B::kIfnot, "ifnot", 0, C::kConditional),
    Other<binaryop::Default>(B::kDefault, "default", -1, C::kConditional),
}};

namespace {

constexpr const auto& binaryOps = internal::kBinaryOpRows;

// binaryOpRow indexes this table by the enum's value, so a row out of place would describe the
// wrong operator.
constexpr bool RowsInOrder() {
  for (size_t i = 0; i < binaryOps.size(); ++i) {
    if (static_cast<size_t>(binaryOps[i].id) != i) return false;
  }
  return true;
}
static_assert(RowsInOrder(), "row i describes BinaryOp i");

// balanceBinaryOp sends a right-associative operation straight to the
// bottom of the chain's right edge, which is its place only when it binds
// more tightly than every other operator.
constexpr bool PowAloneIsRightAssociativeAndTightest() {
  const BinaryOpInfo& pow = binaryOps[static_cast<size_t>(BinaryOp::kPow)];
  for (const BinaryOpInfo& op : binaryOps) {
    if (op.rightAssociative != (op.id == BinaryOp::kPow)) return false;
    if (op.id != BinaryOp::kPow && op.priority >= pow.priority) return false;
  }
  return true;
}
static_assert(PowAloneIsRightAssociativeAndTightest(),
              "\"^\" alone associates to the right, and binds tightest");

// A token longer than this is rejected before any table is consulted.
constexpr size_t kLongestOp = 7;  // "default"

// The operators by their first byte: the grammar asks after every operand
// whether the next token is an operator, so most answers are one load.
struct ByFirstByte {
  // Two entries per byte are enough, since no first byte starts more than two names: "a" starts
  // "atan2" and "and", "<" starts "<" and "<=", "i" starts "if" and "ifnot".
  unsigned char count[128] = {};
  unsigned char index[128][2] = {};
  // Runs at compile time. Names are stored lower case, so each is filed under its lowercase first
  // byte.
  constexpr ByFirstByte() {
    for (size_t i = 0; i < binaryOps.size(); ++i) {
      auto c = static_cast<unsigned char>(binaryOps[i].name[0]);
      index[c][count[c]++] = static_cast<unsigned char>(i);
    }
  }
};
constexpr ByFirstByte kByFirstByte;

}  // namespace

const BinaryOpInfo* LookupBinaryOp(std::string_view token) {
  // An empty token has no first byte to look up.
  if (token.empty() || token.size() > kLongestOp) return nullptr;
  // Lowering the first byte lets "AND" and "And" reach the row of "and".
  auto first = static_cast<unsigned char>(ToLowerAscii(token[0]));
  // A byte at or above 128 lies outside the 128-entry table, and no name starts with one.
  if (first >= 128) return nullptr;
  for (unsigned char k = 0; k < kByFirstByte.count[first]; ++k) {
    const BinaryOpInfo& op = binaryOps[kByFirstByte.index[first][k]];
    // For "Or", the lowered "o" yields only the row "or", which the case-blind comparison accepts.
    if (EqualsLower(token, op.name)) return &op;
  }
  return nullptr;
}

}  // namespace promsplit
