// The sentence on top of an explanation: whether the query fires (has
// series) and, when it does not, the first reason found going down from
// the root through the operands that emptied each result.
#ifndef PROMSPLIT_CLI_VERDICT_H_
#define PROMSPLIT_CLI_VERDICT_H_

#include <string>
#include <vector>

#include "document.h"
#include "node_result.h"
#include "query_api.h"

namespace promsplit::cli {

struct Verdict {
  enum class Fires { kYes, kNo, kUnknown };
  Fires fires = Fires::kUnknown;
  // "fires with 2 series", "does not fire: the right side of `and on(job)`
  // is empty: ...", "cannot tell: ..."; over a range "fires at 3 of 11
  // steps, with up to 2 series", "does not fire at any of the 11 steps".
  std::string text;
};

Verdict Decide(const std::vector<Node>& nodes, const std::vector<std::string>& codes,
               const std::vector<NodeResult>& results, const Evaluation& when);

}  // namespace promsplit::cli

#endif  // PROMSPLIT_CLI_VERDICT_H_
