#include "query/regexp_check.h"

#include "base/format.h"

namespace promsplit {

RegexpChecker::RegexpChecker(RegexpSource source, size_t queryLength, Arena& arena)
    : source_(source),
      arena_(arena),
      limit_(kMaxRegexpProgram + kRegexpProgramPerQueryByte * queryLength) {}

Status RegexpChecker::Check(const LabelFilter& lf) {
  std::string_view value = lf.Value();
  regexpOutcome held;
  const regexpOutcome& outcome = source_.front ? source_.front->CompileAnchored(value)
                                 : source_.shared
                                     ? (held = source_.shared->Compile(AnchoredPattern(value)))
                                     : (held = compileOutcome(AnchoredPattern(value)));
  // Distinct values make distinct patterns; the values outlive the checker.
  if (charged_.Insert(value)) {
    work_ += outcome.cost;
    if (work_ > limit_) {
      return Errorf(arena_,
                    "the regular expressions of the query take more than %d instructions to "
                    "compile",
                    {limit_});
    }
  }
  if (outcome.compiled) return Status();
  return Errorf(arena_, "invalid regexp in %s=%q: %s", {lf.Label(), value, outcome.err});
}

}  // namespace promsplit
