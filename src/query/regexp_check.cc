#include "query/regexp_check.h"

#include <cstring>

#include "base/format.h"

namespace promsplit {

RegexpChecker::RegexpChecker(RegexpSource source, size_t queryLength, Arena& arena)
    : source_(source),
      arena_(arena),
      limit_(kMaxRegexpProgram + kRegexpProgramPerQueryByte * queryLength) {}

Status RegexpChecker::Check(const LabelFilter& lf) {
  std::string_view value = lf.Value();
  // The pattern is built beside the checker, not in the query's arena: no
  // node refers to it.
  std::string_view pattern;
  if (value.size() + 6 <= sizeof(short_)) {
    std::memcpy(short_, "^(?:", 4);
    if (!value.empty()) std::memcpy(short_ + 4, value.data(), value.size());
    std::memcpy(short_ + 4 + value.size(), ")$", 2);
    pattern = std::string_view(short_, value.size() + 6);
  } else {
    long_.assign("^(?:");
    long_.append(value);
    long_.append(")$");
    pattern = long_;
  }
  regexpOutcome held;
  const regexpOutcome& outcome = source_.front    ? source_.front->Compile(pattern)
                                 : source_.shared ? (held = source_.shared->Compile(pattern))
                                                  : (held = compileOutcome(pattern));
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
