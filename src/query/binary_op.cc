/*
 * Holds the binary operator table and answers the grammar's questions about tokens: lookup in any
 * letter case, priority, class, and the longest operator at the start of a text. Lookup goes
 * through an index built at compile time by first byte, so only the rows that share that byte are
 * compared. It also evaluates an operator on two constant numbers, comparisons first, then
 * arithmetic, logical and conditional ones.
 */
#include "query/binary_op.h"

#include <array>

#include "base/format.h"
#include "query/binaryop/funcs.h"
#include "query/keywords.h"

namespace promsplit {
namespace {

using C = BinaryOpClass;

// Priorities rise with binding: ^ at 6 binds tightest and default at -1 loosest; or (1) binds
// looser than and and unless (2).
constexpr std::array<BinaryOpInfo, 19> binaryOps = {{
    {"^", 6, C::kArithmetic},         {"*", 5, C::kArithmetic},     {"/", 5, C::kArithmetic},
    {"%", 5, C::kArithmetic},         {"atan2", 5, C::kArithmetic}, {"+", 4, C::kArithmetic},
    {"-", 4, C::kArithmetic},         {"==", 3, C::kComparison},    {"!=", 3, C::kComparison},
    {"<", 3, C::kComparison},         {">", 3, C::kComparison},     {"<=", 3, C::kComparison},
    {">=", 3, C::kComparison},        {"and", 2, C::kLogicalSet},   {"unless", 2, C::kLogicalSet},
    {"or", 1, C::kLogicalSet},        {"if", 0, C::kConditional},   {"ifnot", 0, C::kConditional},
    {"default", -1, C::kConditional},
}};

// Tokens longer than this cannot be operators, so lookup rejects them before touching the index.
constexpr size_t kLongestOp = 7;  // "default"

// The operators by their first byte: the grammar asks after every operand
// whether the next token is an operator, so most answers are one load.
struct ByFirstByte {
  unsigned char count[128] = {};
  // Two slots per byte are enough, because no first byte begins more than two names in the table:
  // '<' begins < and <=, 'a' begins atan2 and and, 'i' begins if and ifnot.
  unsigned char index[128][2] = {};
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
  if (token.empty() || token.size() > kLongestOp) return nullptr;
  // Only the first byte is lowered for the index; EqualsLower then compares the whole token
  // without regard to case, so "OR" finds or.
  auto first = static_cast<unsigned char>(ToLowerAscii(token[0]));
  if (first >= 128) return nullptr;
  for (unsigned char k = 0; k < kByFirstByte.count[first]; ++k) {
    const BinaryOpInfo& op = binaryOps[kByFirstByte.index[first][k]];
    if (EqualsLower(token, op.name)) return &op;
  }
  return nullptr;
}

// A token that is not an operator gives 0, the same value as the if and ifnot rows.
int binaryOpPriority(std::string_view token) {
  const BinaryOpInfo* op = LookupBinaryOp(token);
  return op ? op->priority : 0;
}

bool IsBinaryOpCmp(std::string_view op) {
  return op == "==" || op == "!=" || op == ">" || op == "<" || op == ">=" || op == "<=";
}

bool isBinaryOpLogicalSet(std::string_view token) {
  return EqualsLower(token, "and") || EqualsLower(token, "or") || EqualsLower(token, "unless");
}

size_t scanBinaryOpPrefix(std::string_view s) {
  if (s.empty()) return 0;
  // The second byte decides between one and two bytes: "<=" gives 2 and "<" gives 1, while "=" or
  // "!" alone is no operator and gives 0.
  bool twoByte = s.size() >= 2 && s[1] == '=';
  switch (s[0]) {
    case '+':
    case '-':
    case '*':
    case '/':
    case '%':
    case '^':
      return 1;
    case '=':
    case '!':
      return twoByte ? 2 : 0;
    case '<':
    case '>':
      return twoByte ? 2 : 1;
    default:
      break;
  }
  // The rest of the operators are words.
  char lower = ToLowerAscii(s[0]);
  if (lower < 'a' || lower > 'z') return 0;
  size_t best = 0;
  // The longest name that is a prefix wins: for "ifnot x", both if (2) and ifnot (5) match, and 5
  // is returned. The test is a prefix test only, so "order" gives 2.
  for (const BinaryOpInfo& op : binaryOps) {
    size_t n = op.name.size();
    if (n > best && s.size() >= n && EqualsLower(s.substr(0, n), op.name)) best = n;
  }
  return best;
}

namespace {

bool Compare(std::string_view op, double l, double r) {
  if (op == "==") return binaryop::Eq(l, r);
  if (op == "!=") return binaryop::Neq(l, r);
  if (op == ">") return binaryop::Gt(l, r);
  if (op == "<") return binaryop::Lt(l, r);
  if (op == ">=") return binaryop::Gte(l, r);
  if (op == "<=") return binaryop::Lte(l, r);
  Fatal(Sprintf("unexpected comparison binaryOp: %q", {op}));
}

double Arithmetic(std::string_view op, double l, double r) {
  if (op == "+") return binaryop::Plus(l, r);
  if (op == "-") return binaryop::Minus(l, r);
  if (op == "*") return binaryop::Mul(l, r);
  if (op == "/") return binaryop::Div(l, r);
  if (op == "%") return binaryop::Mod(l, r);
  if (op == "^") return binaryop::Pow(l, r);
  if (op == "atan2") return binaryop::Atan2(l, r);
  // On plain numbers, and and or keep the left operand, and unless gives NaN.
  if (op == "and" || op == "or") return l;
  if (op == "unless") return binaryop::kNaN;
  if (op == "default") return binaryop::Default(l, r);
  if (op == "if") return binaryop::If(l, r);
  if (op == "ifnot") return binaryop::Ifnot(l, r);
  Fatal(Sprintf("unexpected non-comparison binaryOp: %q", {op}));
}

}  // namespace

double binaryOpEvalNumber(std::string_view op, double left, double right, bool isBool) {
  const BinaryOpInfo* info = LookupBinaryOp(op);
  // Resolving through the table hands IsBinaryOpCmp and Arithmetic the lower-case name they
  // compare against. An unknown op passes through unchanged and ends in Fatal.
  std::string_view name = info ? info->name : op;
  if (IsBinaryOpCmp(name)) {
    bool ok = Compare(name, left, right);
    // For example, 3 > 2 gives 1 with isBool and 3 without it; 1 > 2 gives 0 or NaN.
    if (isBool) return ok ? 1 : 0;
    return ok ? left : binaryop::kNaN;
  }
  return Arithmetic(name, left, right);
}

}  // namespace promsplit
