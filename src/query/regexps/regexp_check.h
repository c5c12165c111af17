// The check of a query's regular-expression label filters: each pattern
// must compile as the whole-value form "^(?:" + value + ")$", and the
// distinct patterns of one query together may cost at most so much compile
// work.
#ifndef PROMSPLIT_QUERY_REGEXPS_REGEXP_CHECK_H_
#define PROMSPLIT_QUERY_REGEXPS_REGEXP_CHECK_H_

#include <cstddef>
#include <string_view>

#include "base/arena.h"
#include "base/scratch_stack.h"
#include "base/seen_set.h"
#include "base/status.h"
#include "query/regexps/regexp_cache.h"
#include "query/regexps/regexp_literal.h"
#include "query/tree/ast.h"

namespace promsplit {

// The work of compiling the distinct regular expressions of one query, in
// program instructions (regexp_cost.h): a pattern of a dozen bytes such as
// \pL{60} compiles to 70,000 of them, a thousand \pL|\pL|… parse and
// factor as long as 700,000 would take, and templates can make hundreds of
// distinct patterns out of one. The budget keeps a query of 1 KiB under
// half a second of compiling.
inline constexpr size_t kMaxRegexpProgram = 500'000;
inline constexpr size_t kRegexpProgramPerQueryByte = 500;

// A literal regexp written in a query takes its value's bytes and five
// more of the query's text (a label, an operator and two quotes; a value
// decoded from escapes or joined literals is shorter than its text), and
// those bytes raise the budget by more than the pattern's bound: literal
// regexps written out, however many and however repeated, never take a
// query past its budget. Only templates, which use a pattern more times
// than it is written, can.
inline constexpr size_t kLiteralRegexpOverhead = 5;
static_assert(literalRegexpCostBound(0) <= kRegexpProgramPerQueryByte * kLiteralRegexpOverhead &&
              literalRegexpCostBound(1) - literalRegexpCostBound(0) <= kRegexpProgramPerQueryByte);

// Where patterns are compiled: through the calling thread's front cache,
// else the shared cache, else anew.
struct RegexpSource {
  regexpFrontCache* front = nullptr;
  regexpCache* shared = nullptr;
  // Literal regexps (regexp_literal.h) go to the engine as well.
  bool engineOnly = false;
};

class RegexpChecker {
 public:
  RegexpChecker(RegexpSource source, size_t queryLength, Arena& arena);

  // Checks the filter lf, which must be a regexp filter. Fails with
  // "invalid regexp in %s=%q: %s" or with the budget's message.
  //
  // Most patterns are literal regexps charged their bound: that road is
  // taken here, in the caller's code; the engine's is a call.
  Status Check(const LabelFilter& lf) {
    std::string_view value = lf.Value();
    if (!source_.engineOnly && isLiteralRegexp(value)) {
      // Charged its bound at every use, repeats too: they are told apart
      // when the bounds are settled (see settle), which is rare, instead
      // of at every check.
      size_t bound = literalRegexpCostBound(value.size());
      if (work_ + bound <= limit_) {
        work_ += bound;
        bounded_.push(value);
        return Status();
      }
      // Near the budget only the exact work tells: the engine's road, for
      // the first use of the pattern.
      settle();
    }
    return checkWithEngine(lf, charged_.Insert(value));
  }

 private:
  // The rest of Check: the pattern compiled (or found in a cache) and its
  // exact work charged when first is set.
  [[gnu::noinline]] Status checkWithEngine(const LabelFilter& lf, bool first);
  Status overBudget() const;
  // Whether the work charged so far stays within the budget with more
  // added: when it holds bounds of literal regexps and would not, their
  // exact work is settled first, so that the verdict is exact.
  bool fits(size_t more);
  // Puts the exact work of the literal regexps charged their bound in
  // place of the bounds, once for each distinct pattern.
  void settle();
  const regexpOutcome& outcomeOf(std::string_view value, regexpOutcome& held) const;

  RegexpSource source_;
  Arena& arena_;
  size_t limit_;
  size_t work_ = 0;
  // Each distinct pattern is charged its compile work once, whether the
  // outcome was cached or not, so that the same query fails or passes the
  // budget, at the same pattern, whatever the cache holds. Patterns are
  // told apart by the values they are made of, which outlive the checker.
  // The set holds the patterns whose exact work is charged: those of the
  // engine's road, and the literal regexps settled.
  SeenSet<std::string_view> charged_;
  // The uses of literal regexps charged their bound (literalRegexpCostBound),
  // not their exact work, which only the engine tells; a pattern used
  // twice is here twice.
  ScratchStack<std::string_view, 4> bounded_;
};

}  // namespace promsplit

#endif  // PROMSPLIT_QUERY_REGEXPS_REGEXP_CHECK_H_
