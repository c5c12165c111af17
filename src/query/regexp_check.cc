#include "query/regexp_check.h"

#include <cstring>

#include "base/format.h"

namespace promsplit {

RegexpChecker::RegexpChecker(RegexpSource source, size_t queryLength, Arena& arena)
    : source_(source),
      arena_(arena),
      limit_(kMaxRegexpProgram + kRegexpProgramPerQueryByte * queryLength) {}

Status RegexpChecker::Check(const LabelFilter& lf) {
  std::string_view value = lf.Value;
  size_t n = value.size() + 6;
  char* p = arena_.AllocateBytes(n);
  std::memcpy(p, "^(?:", 4);
  if (!value.empty()) std::memcpy(p + 4, value.data(), value.size());
  std::memcpy(p + 4 + value.size(), ")$", 2);
  std::string_view re(p, n);
  regexpOutcome held;
  const regexpOutcome& outcome = source_.front    ? source_.front->Compile(re)
                                 : source_.shared ? (held = source_.shared->Compile(re))
                                                  : (held = compileOutcome(re));
  if (charged_.Insert(re)) {
    work_ += outcome.cost;
    if (work_ > limit_) {
      return Errorf(arena_,
                    "the regular expressions of the query take more than %d instructions to "
                    "compile",
                    {limit_});
    }
  }
  if (outcome.compiled) return Status();
  return Errorf(arena_, "invalid regexp in %s=%q: %s", {lf.Label, value, outcome.err});
}

}  // namespace promsplit
