// The explanation for programs: the library's document, unchanged but for
// a "result" member after every node's "code", and the verdict after the
// root's result.
//
//   "result": {"series": N, "type": T, "min": V, "max": V, "steps": [...],
//              "compared": N, "kept": N, "matched": N, "unmatched": [...],
//              "emptied": E}
//   "result": {"error": MESSAGE}     the server did not answer the node
//   "result": null                   the node was not sent (node limit)
//   "verdict": TEXT, "fires": true | false | null
//
// Values are the server's texts ("0.5", "NaN", "+Inf"), as JSON strings;
// members that do not apply are left out.
#ifndef PROMSPLIT_CLI_EXPLAIN_JSON_H_
#define PROMSPLIT_CLI_EXPLAIN_JSON_H_

#include <string_view>
#include <vector>

#include "document.h"
#include "node_result.h"
#include "output.h"
#include "verdict.h"

namespace promsplit::cli {

// Writes doc (read into nodes) with the results, and a line feed.
void WriteExplainedDocument(std::string_view doc, const std::vector<Node>& nodes,
                            const std::vector<NodeResult>& results, const Verdict& verdict,
                            Output& out);

}  // namespace promsplit::cli

#endif  // PROMSPLIT_CLI_EXPLAIN_JSON_H_
