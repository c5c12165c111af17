#include "query/regexps/regexp_check.h"

#include "base/format.h"
#include "query/regexps/regexp_cost.h"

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

const regexpOutcome& RegexpChecker::outcomeOf(std::string_view value, regexpOutcome& held) const {
  return source_.front    ? source_.front->CompileAnchored(value)
         : source_.shared ? (held = source_.shared->Compile(AnchoredPattern(value)))
                          : (held = compileOutcome(AnchoredPattern(value)));
}

bool RegexpChecker::fits(size_t more) {
  if (work_ + more <= limit_) return true;
  if (bounded_.empty()) return false;
  // A bound above the exact work only ever refuses more: what the bounds
  // stand for is asked of the engine before any refusal.
  settle();
  return work_ + more <= limit_;
}

// Every refusal comes after a settle, so it sees the exact work of the
// distinct patterns so far, however many repeats were charged before.
void RegexpChecker::settle() {
  while (!bounded_.empty()) {
    std::string_view value = bounded_.pop();
    work_ -= literalRegexpCostBound(value.size());
    if (charged_.Insert(value)) {
      regexpOutcome held;
      work_ += outcomeOf(value, held).cost;
    }
  }
}

Status RegexpChecker::checkWithEngine(const LabelFilter& lf, bool first) {
  std::string_view value = lf.Value();
  // A pattern whose parse alone goes over the budget is refused before it
  // costs anything. Its whole cost is no less, so the verdict is the one
  // that compiling it would give.
  if (first && !fits(regexpParseCost(value).cost)) return overBudget();
  regexpOutcome held;
  const regexpOutcome* outcome = &outcomeOf(value, held);
  if (first) {
    size_t cost = outcome->cost;
    if (work_ + cost > limit_) {
      if (!fits(cost)) return overBudget();
      outcome = &outcomeOf(value, held);  // settling the bounds used the cache
    }
    work_ += cost;
  }
  if (outcome->compiled) return Status();
  return Errorf(arena_, "invalid regexp in %s=%q: %s", {lf.Label(), value, outcome->err});
}

}  // namespace promsplit
