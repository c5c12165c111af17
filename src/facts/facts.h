// The facts of a split tree: for each of its nodes, in the pre-order of the
// document (so that a reader zips the two), what the node is (its kind),
// where it comes from in the query (its span), the metric names it reads
// and whether it is a comparison with the bool modifier.
#ifndef PROMSPLIT_FACTS_FACTS_H_
#define PROMSPLIT_FACTS_FACTS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/span.h"
#include "facts/node_kind.h"
#include "promql/split.h"
#include "query/tree/origins.h"

namespace promsplit::facts {

struct NodeFacts {
  NodeKind kind;
  // A comparison with the bool modifier: a split node, or a leaf whose top
  // is such a comparison below the split level.
  bool isBool = false;
  // Byte offsets into the query; see Origins for what a place is.
  SourceSpan span;
  // A leaf's metric names: Facts::leafNames[firstMetric, firstMetric +
  // metricCount); see SplitRanks for a split node's.
  size_t firstMetric = 0;
  size_t metricCount = 0;
};

struct Facts {
  std::vector<NodeFacts> nodes;
  // The leaves' names, each leaf's sorted by their bytes, each once (views
  // of the query and of the tree's arena: valid while those live).
  std::vector<std::string_view> leafNames;
  // The parse knew every name to be an identifier as it stands, which
  // JSON writes as it is; else each is looked at as it is written.
  bool plainNames = true;
  // When the tree has a split node: every name of the tree, sorted, each
  // once, and the leaves' names as indexes into it, so that a split node's
  // are merged as numbers.
  std::vector<std::string_view> names;
  std::vector<uint32_t> ranks;
  // Nodes that the parse gave no place, and that span the whole query
  // instead. Always 0: the tests and the fuzzer hold the parse to it.
  size_t unplaced = 0;
  // The index after each node's subtree.
  std::vector<size_t> after;
  // Room for the computation.
  mutable std::vector<uint32_t> merged;
  mutable std::vector<uint64_t> marks;
};

// The facts of the split tree nodes (as promql::Document lists them) of a
// tree whose parse told origins. *out is reused from call to call.
void ComputeFacts(const std::vector<promql::SplitNode>& nodes, const Origins& origins, Facts* out);

// Drops what one large call grew, keeps what a typical call needs.
void TrimFacts(Facts* facts);

// The metric names of split node i as indexes into facts.names, ascending
// (so the names come sorted by their bytes, each once): those of the
// leaves below it. The list is valid until the next call.
Span<const uint32_t> SplitRanks(const Facts& facts, size_t i);

// Appends the facts as a JSON array, one object a node:
//   {"kind":"comparison","span":[0,29],"metrics":["x"],"bool":true}
// Names are escaped as the split tree's document escapes its texts.
void AppendFactsJson(const Facts& facts, std::string* out);

}  // namespace promsplit::facts

#endif  // PROMSPLIT_FACTS_FACTS_H_
