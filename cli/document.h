// The library's document read back into a flat list of nodes, for drawing
// the tree. The document is the library's own, with no spaces and its
// members always in the same order; reading it keeps an explicit stack, as
// a long chain nests as deep as it is long.
#ifndef PROMSPLIT_CLI_DOCUMENT_H_
#define PROMSPLIT_CLI_DOCUMENT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace promsplit::cli {

struct Modifier {
  std::string op;  // "" when absent
  std::vector<std::string> args;
  bool hasArgs = false;  // args is null when false
};

struct Node {
  bool split = false;          // is_binary_op
  size_t left = 0, right = 0;  // indexes of the children, when split
  std::string op;
  Modifier group, join;
  std::string code;  // kept for leaves only: a split node's code holds all below it
  // Where the node stands in the document: its code as escaped there
  // (between the quotes), and its closing brace.
  size_t codeAt = 0, codeSize = 0;
  size_t end = 0;
};

// Reads doc into *nodes (the root first). False if doc is not a document of
// the library's shape.
bool ReadDocument(std::string_view doc, std::vector<Node>* nodes);

// Appends the text of the JSON string body s (without its quotes).
void AppendUnescaped(std::string_view s, std::string& out);

}  // namespace promsplit::cli

#endif  // PROMSPLIT_CLI_DOCUMENT_H_
