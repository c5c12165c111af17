#include "query/regexp_check.h"

#include "base/format.h"
#include "query/regexp_cost.h"

namespace promsplit {

RegexpChecker::RegexpChecker(RegexpSource source, size_t queryLength, Arena& arena)
    : source_(source),
      arena_(arena),
      limit_(kMaxRegexpProgram + kRegexpProgramPerQueryByte * queryLength) {}

Status RegexpChecker::overBudget() const {
  return Errorf(arena_,
                "the regular expressions of the query take more than %d instructions to compile",
                {limit_});
}

Status RegexpChecker::Check(const LabelFilter& lf) {
  std::string_view value = lf.Value();
  // Distinct values make distinct patterns; the values outlive the checker.
  bool first = charged_.Insert(value);
  // A pattern whose parse alone goes over the budget is refused before it
  // costs anything. Its whole cost is no less, so the verdict is the one
  // that compiling it would give.
  if (first && work_ + regexpParseCost(value).cost > limit_) return overBudget();
  regexpOutcome held;
  const regexpOutcome& outcome = source_.front ? source_.front->CompileAnchored(value)
                                 : source_.shared
                                     ? (held = source_.shared->Compile(AnchoredPattern(value)))
                                     : (held = compileOutcome(AnchoredPattern(value)));
  if (first) {
    work_ += outcome.cost;
    if (work_ > limit_) return overBudget();
  }
  if (outcome.compiled) return Status();
  return Errorf(arena_, "invalid regexp in %s=%q: %s", {lf.Label(), value, outcome.err});
}

}  // namespace promsplit
