// The rewrites after expansion: parenthesis nodes go, constant arithmetic
// and string concatenation are folded. Both write only into container
// nodes that expansion built for their place; leaves are replaced, never
// changed, because they may be shared.
#ifndef PROMSPLIT_QUERY_SIMPLIFY_H_
#define PROMSPLIT_QUERY_SIMPLIFY_H_

#include "base/arena.h"
#include "query/ast.h"
#include "query/origins.h"

namespace promsplit {

// One-element parentheses become their element; any other list becomes a
// call with an empty name. A node made here takes the place of the one it
// replaces in origins, when given.
Expr* removeParensExpr(Expr* e, Arena& arena, Origins* origins = nullptr);

// Folds operations on two numbers, and "+" and comparisons on two strings.
Expr* simplifyConstants(Expr* e, Arena& arena, Origins* origins = nullptr);

}  // namespace promsplit

#endif  // PROMSPLIT_QUERY_SIMPLIFY_H_
