// The five built-in templates, visible to every query outside all of its
// WITH blocks. They are parsed once per process, on first use, into an
// arena that is never released; afterwards they are only read.
#ifndef PROMSPLIT_QUERY_BUILTIN_TEMPLATES_H_
#define PROMSPLIT_QUERY_BUILTIN_TEMPLATES_H_

#include <string_view>

#include "query/arena.h"
#include "query/ast.h"
#include "query/status.h"

namespace promsplit {

// The parsed built-in templates, in their fixed order. Fails, with the
// stack guard's message in arena, only on a thread whose stack is too small
// to parse them; a later call tries again.
Result<Span<withArgExpr*>> getDefaultWithArgExprs(Arena& arena);

// The texts of the built-in templates.
Span<const std::string_view> defaultWithArgExprTexts();

}  // namespace promsplit

#endif  // PROMSPLIT_QUERY_BUILTIN_TEMPLATES_H_
