// The split tree drawn for people: an indented outline with box-drawing
// lines, each split node as its operator with bool and its modifiers, each
// leaf as its code, cut in the middle to fit the width (when there is one),
// each line with the node's kind when asked. A chain of one logical
// operator (a or b or c) is one node with all its operands, as it was
// written, rather than a staircase as deep as the chain is long.
#ifndef PROMSPLIT_CLI_TREE_H_
#define PROMSPLIT_CLI_TREE_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "document.h"
#include "facts/facts.h"
#include "output.h"

namespace promsplit::cli {

// The width of a terminal that does not tell its own.
inline constexpr size_t kTreeWidth = 80;

struct TreeStyle {
  size_t width = kTreeWidth;  // 0: leaves are never cut
  bool kinds = false;         // each line starts with the node's [kind]
};

// Writes the tree of nodes (as ReadDocument gives them) with their facts
// (one per node, in the same order), one line a node.
void WriteTree(const std::vector<Node>& nodes, const std::vector<facts::NodeFacts>& facts,
               TreeStyle style, Output& out);

// Appends " on(a, b)", " group_left", ... ("" for no modifier).
void AppendModifier(const Modifier& m, std::string& out);

// Appends s cut to at most width characters, the middle replaced by "…".
void AppendElided(std::string_view s, size_t width, std::string& out);

}  // namespace promsplit::cli

#endif  // PROMSPLIT_CLI_TREE_H_
