// Plain-word hints beside the exact messages of rejected queries, for the
// mistakes people make: a bracket left open or closed twice, "=" for
// "==", a mistyped duration, an unquoted label value, and text of other
// tools pasted into a query (dashboard variables, alerting templates).
//
// One table of rules (hints.cc) serves every front end, so the tool, the
// Python and the JavaScript packages say the same thing.
#ifndef PROMSPLIT_FACTS_HINTS_H_
#define PROMSPLIT_FACTS_HINTS_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace promsplit::facts {

inline constexpr size_t kNoHintOffset = static_cast<size_t>(-1);

struct HintInput {
  std::string_view query;
  std::string_view message;  // exactly as the library gives it
  // Where the parse stopped, or the place of an error of expansion (its
  // construct's first byte); kNoHintOffset when the error has none.
  size_t offset = kNoHintOffset;
  size_t placeEnd = kNoHintOffset;  // the end of that construct, when known
};

// The hint of the first rule that applies, or empty. Places in it are
// LINE:COLUMN, from 1, columns in characters.
std::string FindHint(const HintInput& in);

}  // namespace promsplit::facts

#endif  // PROMSPLIT_FACTS_HINTS_H_
