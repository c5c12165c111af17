// What the server's answers say about each node of the split tree: its
// answer, and for a split node what its step did with its operands' series
// — how many a comparison kept, how many found a match on the other side,
// which labels of on(...) matched nothing, and which side emptied the
// result.
#ifndef PROMSPLIT_CLI_NODE_RESULT_H_
#define PROMSPLIT_CLI_NODE_RESULT_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document.h"
#include "facts/facts.h"
#include "query_api.h"

namespace promsplit::cli {

// Why a split node's result is empty.
enum class Emptied {
  kNone,        // it is not empty, or cannot be told
  kLeft,        // the left operand is empty
  kRight,       // the right operand is empty (and: nothing to match; unless: it matched all)
  kBoth,        // both operands are empty
  kMatching,    // no series of one side matched the other
  kComparison,  // series matched (or met a number), and the comparison held for none
};

// "left", "right", "both", "matching", "comparison"; "" for kNone.
std::string_view EmptiedName(Emptied e);

struct NodeResult {
  const QueryAnswer* answer = nullptr;  // null: not sent (past the node limit)
  bool isBool = false;                  // a comparison with bool
  // The step, at a moment, when both operands were answered:
  std::optional<size_t> compared;  // comparison: series of the side it filters
  std::optional<size_t> kept;      // comparison without bool: series it kept
  // Two vectors, but for or: series of the side the result is made of
  // (the left one, unless group_right) that found a match on the other.
  std::optional<size_t> matched;
  std::vector<std::string> unmatched;  // labels of on(...) with no value found on both sides
  Emptied emptied = Emptied::kNone;
};

// The results of nodes (in document order): facts[i] and answers[i] are the
// facts and answer of node i, for the nodes that were sent (the first
// answers.size()).
void AnalyzeNodes(const std::vector<Node>& nodes, const std::vector<facts::NodeFacts>& facts,
                  const std::vector<const QueryAnswer*>& answers, const Evaluation& when,
                  std::vector<NodeResult>* results);

// The operator of a split node as people read it: "and on(job)", "> bool".
std::string OperatorLabel(const Node& n, bool isBool);

}  // namespace promsplit::cli

#endif  // PROMSPLIT_CLI_NODE_RESULT_H_
