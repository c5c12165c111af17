// The explanation for people: the verdict, when and where the nodes were
// evaluated, then the split tree with every node's result beside it — its
// number of series and the range of their values (over a range, a chart of
// its series count at each step), and for a split node what its step did.
#ifndef PROMSPLIT_CLI_EXPLAIN_TREE_H_
#define PROMSPLIT_CLI_EXPLAIN_TREE_H_

#include <cstddef>
#include <string>
#include <vector>

#include "document.h"
#include "node_result.h"
#include "output.h"
#include "query_api.h"
#include "verdict.h"

namespace promsplit::cli {

struct TreeHeading {
  const Verdict* verdict;
  const Evaluation* when;
  std::string server;
  size_t sent = 0;  // nodes sent, of nodes.size()
};

// utf8: box-drawing lines and block characters, else ASCII.
void WriteExplainedTree(const std::vector<Node>& nodes, const std::vector<NodeResult>& results,
                        const TreeHeading& heading, bool utf8, Output& out);

// The summary of one node's result, as the tree shows it beside the node.
std::string ResultSummary(const Node& n, const NodeResult& r,
                          const std::vector<NodeResult>& results, bool utf8);

}  // namespace promsplit::cli

#endif  // PROMSPLIT_CLI_EXPLAIN_TREE_H_
