// The rewrites after expansion: parenthesis nodes go, constant arithmetic
// and string concatenation are folded. Both write only into container
// nodes that expansion built for their place; leaves are replaced, never
// changed, because they may be shared.
#ifndef PROMSPLIT_QUERY_REWRITING_SIMPLIFY_H_
#define PROMSPLIT_QUERY_REWRITING_SIMPLIFY_H_

#include <cstdint>
#include <string_view>

#include "base/arena.h"
#include "query/tree/ast.h"
#include "query/tree/origins.h"

namespace promsplit {

// An operand as folding sees it: a number, a string's value, or neither.
struct Constant {
  enum class Kind : uint8_t { kNone, kNumber, kString };
  Kind kind = Kind::kNone;
  double n = 0;
  std::string_view s;

  static Constant Number(double n) { return {Kind::kNumber, n, {}}; }
  static Constant String(std::string_view s) { return {Kind::kString, 0, s}; }
  // The constant that e is itself, with no parentheses looked through.
  static Constant Of(const Expr* e);
};

// What folding makes of be on two constant operands: a number, for two
// numbers and for a comparison of two strings; kString for "+" on two
// strings, which the caller joins (so that a chain of them grows in one
// buffer); kNone when be does not fold. WITH expansion asks it too, to
// count what the document will hold.
Constant foldBinaryOp(const BinaryOpExpr& be, const Constant& l, const Constant& r);

// One-element parentheses become their element; any other list becomes a
// call with an empty name. A node made here takes the place of the one it
// replaces in origins, when given.
Expr* removeParensExpr(Expr* e, Arena& arena, Origins* origins = nullptr);

// Folds operations on two numbers, and "+" and comparisons on two strings.
Expr* simplifyConstants(Expr* e, Arena& arena, Origins* origins = nullptr);

}  // namespace promsplit

#endif  // PROMSPLIT_QUERY_REWRITING_SIMPLIFY_H_
