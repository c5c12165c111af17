#include "tree.h"

#include "base/utf8.h"
#include "position.h"

namespace promsplit::cli {
namespace {

// Leaves keep at least this many characters however deep they stand.
constexpr size_t kMinCodeWidth = 24;

bool SameModifier(const Modifier& a, const Modifier& b) {
  return a.op == b.op && a.hasArgs == b.hasArgs && a.args == b.args;
}

// The operands of a split node: for and/or, a left operand that is the same
// operation with the same modifiers is opened up, as the chain was written.
std::vector<size_t> Operands(const std::vector<Node>& nodes, size_t index) {
  const Node& n = nodes[index];
  std::vector<size_t> rights{n.right};
  size_t left = n.left;
  if (n.op == "and" || n.op == "or") {
    while (nodes[left].split && nodes[left].op == n.op &&
           SameModifier(nodes[left].group, n.group) && SameModifier(nodes[left].join, n.join)) {
      rights.push_back(nodes[left].right);
      left = nodes[left].left;
    }
  }
  std::vector<size_t> out{left};
  out.insert(out.end(), rights.rbegin(), rights.rend());
  return out;
}

// A node's line: [kind] when asked, then the operator (with bool and its
// modifiers) or the leaf's code, cut to width characters unless it is 0.
void AppendLabel(const Node& n, const facts::NodeFacts& f, const TreeStyle& style, size_t width,
                 std::string& out) {
  std::string label;
  if (style.kinds) {
    label += '[';
    label += facts::KindName(f.kind);
    label += "] ";
  }
  if (!n.split) {
    label += n.code;
  } else {
    label += n.op;
    if (f.isBool) label += " bool";
    AppendModifier(n.group, label);
    AppendModifier(n.join, label);
  }
  if (style.width == 0) {
    out += label;
    return;
  }
  AppendElided(label, width, out);
}

}  // namespace

void AppendModifier(const Modifier& m, std::string& out) {
  if (m.op.empty()) return;
  out += ' ';
  out += m.op;
  if (!m.hasArgs) return;
  out += '(';
  for (size_t i = 0; i < m.args.size(); ++i) {
    if (i > 0) out += ", ";
    out += m.args[i];
  }
  out += ')';
}

void AppendElided(std::string_view s, size_t width, std::string& out) {
  size_t n = CountChars(s);
  if (n <= width) {
    out.append(s);
    return;
  }
  // Byte offsets of the head's end and the tail's start, in characters.
  size_t head = (width - 1) / 2, tail = width - 1 - head;
  size_t i = 0, k = 0, headEnd = 0, tailStart = s.size();
  while (i < s.size()) {
    if (k == head) headEnd = i;
    if (k == n - tail) tailStart = i;
    i += static_cast<unsigned char>(s[i]) < 0x80 ? 1 : DecodeRune(s.substr(i)).width;
    ++k;
  }
  out.append(s.substr(0, headEnd));
  out += "\xE2\x80\xA6";  // …
  out.append(s.substr(tailStart));
}

void WriteTree(const std::vector<Node>& nodes, const std::vector<facts::NodeFacts>& facts,
               TreeStyle style, Output& sink) {
  if (nodes.empty()) return;
  size_t width = style.width;
  // Lines gather here and go out in blocks: a deep tree's outline is far
  // larger than the tree.
  std::string out;
  AppendLabel(nodes[0], facts[0], style, width > kMinCodeWidth ? width : kMinCodeWidth, out);
  out += '\n';
  // An open split node: its operands, the next one to draw, and the prefix
  // (the lines of the open levels above it, 3 characters each) to restore
  // when it closes.
  struct Open {
    std::vector<size_t> operands;
    size_t next = 0;
    size_t prefixBytes = 0, prefixChars = 0;
  };
  std::vector<Open> stack;
  std::string prefix;
  size_t depth = 0;  // characters in prefix
  if (nodes[0].split) stack.push_back({Operands(nodes, 0)});
  while (!stack.empty()) {
    Open& top = stack.back();
    if (top.next == top.operands.size()) {
      prefix.resize(top.prefixBytes);
      depth = top.prefixChars;
      stack.pop_back();
      continue;
    }
    size_t index = top.operands[top.next++];
    bool last = top.next == top.operands.size();
    out += prefix;
    out += last ? "\xe2\x94\x94\xe2\x94\x80 " : "\xe2\x94\x9c\xe2\x94\x80 ";  // └─ ├─
    size_t room = width > depth + 3 ? width - depth - 3 : 0;
    AppendLabel(nodes[index], facts[index], style, room > kMinCodeWidth ? room : kMinCodeWidth,
                out);
    out += '\n';
    if (out.size() > (1 << 16)) {
      sink.Write(out);
      out.clear();
    }
    if (nodes[index].split) {
      Open child{Operands(nodes, index), 0, prefix.size(), depth};
      prefix += last ? "   " : "\xe2\x94\x82  ";  // │
      depth += 3;
      stack.push_back(std::move(child));
    }
  }
  sink.Write(out);
}

}  // namespace promsplit::cli
