// The split tree drawn for people: an indented outline with box-drawing
// lines, each split node as its operator with its modifiers, each leaf as
// its code, cut in the middle to fit the width. A chain of one logical
// operator (a or b or c) is one node with all its operands, as it was
// written, rather than a staircase as deep as the chain is long.
#ifndef PROMSPLIT_CLI_TREE_H_
#define PROMSPLIT_CLI_TREE_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "document.h"
#include "output.h"

namespace promsplit::cli {

inline constexpr size_t kTreeWidth = 80;

// Writes the tree of nodes (as ReadDocument gives them), one line a node.
void WriteTree(const std::vector<Node>& nodes, Output& out, size_t width = kTreeWidth);

// Appends " on(a, b)", " group_left", ... ("" for no modifier).
void AppendModifier(const Modifier& m, std::string& out);

// Appends s cut to at most width characters, the middle replaced by "…".
void AppendElided(std::string_view s, size_t width, std::string& out);

}  // namespace promsplit::cli

#endif  // PROMSPLIT_CLI_TREE_H_
