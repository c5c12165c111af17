// The five built-in templates, visible to every query outside all of its
// WITH blocks. They are parsed once per process, on first use, into an
// arena of their own; afterwards they are only read.
#ifndef PROMSPLIT_QUERY_GRAMMAR_BUILTIN_TEMPLATES_H_
#define PROMSPLIT_QUERY_GRAMMAR_BUILTIN_TEMPLATES_H_

#include <string_view>

#include "base/arena.h"
#include "base/span.h"
#include "base/stack_guard.h"
#include "base/status.h"
#include "query/tree/ast.h"

namespace promsplit {

// Whether name is the name of a built-in template.
bool isBuiltinTemplateName(std::string_view name);

// The process-wide built-in templates, in their fixed order, parsed by the
// first call that asks. Fails, with the stack guard's message in arena,
// only on a thread whose stack is too small to parse them; a later call
// tries again.
Result<Span<withArgExpr*>> getDefaultWithArgExprs(StackGuard stack, Arena& arena);

// The built-in templates parsed into arena, shared with nothing (for calls
// that come after the library's unload has freed the process-wide ones).
Result<Span<withArgExpr*>> parseDefaultWithArgExprs(StackGuard stack, Arena& arena);

// Frees the process-wide templates (the library's unload); a later
// getDefaultWithArgExprs parses them again.
void releaseDefaultWithArgExprs();

// Fork handlers for the lock of the first parse.
void lockDefaultWithArgExprsForFork();
void unlockDefaultWithArgExprsAfterFork();

}  // namespace promsplit

#endif  // PROMSPLIT_QUERY_GRAMMAR_BUILTIN_TEMPLATES_H_
