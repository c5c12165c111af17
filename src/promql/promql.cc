#include "promql/promql.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "promql/json.h"
#include "promql/split.h"
#include "query/format.h"
#include "query/parse.h"
#include "query/scratch_stack.h"
#include "query/thread_state.h"

namespace promsplit::promql {
namespace {

// Every node's code is a piece of the root's code, so the root's code can
// be escaped once and each node's escaped code taken as a slice of that.
// This is how the exact size of a large document is found without writing
// it; small documents escape each code as they go, which is cheaper there.
class EscapedCodes {
 public:
  EscapedCodes(std::string_view rootCode, ThreadState& t)
      : root_(rootCode), escaped_(t.escapedCode), edges_(t.codeEdges), at_(t.escapedEdges) {}

  // Escapes the root's code, noting where each node's code begins and
  // ends. Fails when the escaped text alone reaches the document limit.
  bool Build(const Expression* tree, size_t maxSize) {
    edges_.clear();
    ScratchStack<const Expression*> stack;
    stack.push(tree);
    while (!stack.empty()) {
      const Expression* n = stack.pop();
      size_t from = Offset(n);
      edges_.push_back(static_cast<uint32_t>(from));
      edges_.push_back(static_cast<uint32_t>(from + n->Code.size()));
      if (n->IsBinaryOp) {
        stack.push(n->Right);
        stack.push(n->Left);
      }
    }
    std::sort(edges_.begin(), edges_.end());
    edges_.erase(std::unique(edges_.begin(), edges_.end()), edges_.end());
    escaped_.clear();
    at_.clear();
    size_t prev = 0;
    for (uint32_t edge : edges_) {
      AppendJsonEscaped(escaped_, root_.substr(prev, edge - prev));
      if (escaped_.size() >= maxSize) return false;
      at_.push_back(static_cast<uint32_t>(escaped_.size()));
      prev = edge;
    }
    return true;
  }

  std::string_view Of(const Expression* n) const {
    size_t from = At(Offset(n)), to = At(Offset(n) + n->Code.size());
    return std::string_view(escaped_).substr(from, to - from);
  }

 private:
  size_t Offset(const Expression* n) const {
    return static_cast<size_t>(n->Code.data() - root_.data());
  }
  size_t At(size_t offset) const {
    auto it = std::lower_bound(edges_.begin(), edges_.end(), static_cast<uint32_t>(offset));
    return at_[static_cast<size_t>(it - edges_.begin())];
  }

  std::string_view root_;
  std::string& escaped_;
  std::vector<uint32_t>& edges_;
  std::vector<uint32_t>& at_;
};

// The document writer, over a sink that either appends the text or only
// counts it, so that the size comes from the very code that writes.
struct WriteSink {
  std::string& dst;
  const EscapedCodes* codes;  // null: escape each code here
  void Raw(std::string_view s) { dst += s; }
  void String(std::string_view s) { AppendJsonString(dst, s); }
  void Code(const Expression* n) {
    dst.push_back('"');
    if (codes != nullptr) {
      dst += codes->Of(n);
    } else {
      AppendJsonEscaped(dst, n->Code);
    }
    dst.push_back('"');
  }
};

struct CountSink {
  const EscapedCodes& codes;
  size_t n = 0;
  void Raw(std::string_view s) { n += s.size(); }
  void String(std::string_view s) { n += JsonStringLength(s); }
  void Code(const Expression* node) { n += 2 + codes.Of(node).size(); }
};

// An upper bound that needs no text at all: escaping makes a byte at most
// six bytes long.
struct BoundSink {
  size_t n = 0;
  void Raw(std::string_view s) { n += s.size(); }
  void String(std::string_view s) { n += 2 + 6 * s.size(); }
  void Code(const Expression* node) { n += 2 + 6 * node->Code.size(); }
};

template <class Sink>
void WriteModifier(const ModifierExpr& m, Sink& out) {
  if (m.empty() && !m.hasArgs) {
    out.Raw(R"({"op":"","args":null})");
    return;
  }
  out.Raw("{\"op\":");
  out.String(m.Op);
  out.Raw(",\"args\":");
  if (!m.hasArgs) {
    out.Raw("null}");
    return;
  }
  out.Raw("[");
  for (size_t i = 0; i < m.Args.size; ++i) {
    if (i > 0) out.Raw(",");
    out.String(m.Args[i]);
  }
  out.Raw("]}");
}

template <class Sink>
void WriteTail(const Expression* n, Sink& out) {
  out.Raw(",\"op\":");
  out.String(n->Op);
  out.Raw(",\"group_modifier\":");
  WriteModifier(*n->GroupModifier, out);
  out.Raw(",\"join_modifier\":");
  WriteModifier(*n->JoinModifier, out);
  out.Raw(",\"code\":");
  out.Code(n);
  out.Raw("}");
}

// Expr2Json: seven members per node, always in the same order. Nodes are
// visited with an explicit stack: a node is entered (its opening written),
// then revisited after its left child and after its right child.
template <class Sink>
void Expr2Json(const Expression* root, Sink& out) {
  struct Visit {
    const Expression* n;
    int stage;
  };
  ScratchStack<Visit> stack;
  stack.push({root, 0});
  while (!stack.empty()) {
    Visit v = stack.pop();
    const Expression* n = v.n;
    if (!n->IsBinaryOp) {
      // Everything of a leaf but its code is the same in every leaf.
      out.Raw(
          R"({"is_binary_op":false,"left":null,"right":null,"op":"",)"
          R"("group_modifier":{"op":"","args":null},"join_modifier":{"op":"","args":null},"code":)");
      out.Code(n);
      out.Raw("}");
      continue;
    }
    switch (v.stage) {
      case 0:
        out.Raw("{\"is_binary_op\":true,\"left\":");
        stack.push({n, 1});
        stack.push({n->Left, 0});
        break;
      case 1:
        out.Raw(",\"right\":");
        stack.push({n, 2});
        stack.push({n->Right, 0});
        break;
      default:
        WriteTail(n, out);
        break;
    }
  }
}

// The document of an N-term chain of "or" grows with N^2, so its size is
// worked out before a byte of it is written.
Status TooLarge(Arena& arena, size_t maxSize) {
  return Errorf(arena, "the split tree is too large: its JSON document would exceed %d bytes",
                {maxSize});
}

}  // namespace

Status WriteSplitDocument(const Expr* e, Arena& arena, std::string* doc, size_t maxSize) {
  doc->clear();
  Expression* tree = parseExpr(e, false, arena);
  ThreadState& t = ThisThread();
  // The root's code is in the document, so a longer code is already too much.
  if (!RenderCodes(tree, &t.rootCode, maxSize)) return TooLarge(arena, maxSize);
  BoundSink bound;
  Expr2Json(tree, bound);
  bool mayBeTooLarge = bound.n >= maxSize;
  EscapedCodes codes(t.rootCode, t);
  if (mayBeTooLarge) {
    if (!codes.Build(tree, maxSize)) return TooLarge(arena, maxSize);
    CountSink count{codes};
    Expr2Json(tree, count);
    if (count.n >= maxSize) return TooLarge(arena, maxSize);
    doc->reserve(count.n);
  }
  WriteSink write{*doc, mayBeTooLarge ? &codes : nullptr};
  Expr2Json(tree, write);
  return Status();
}

Status SplitBinaryOp(std::string_view code, Arena& arena, std::string* doc) {
  doc->clear();
  PS_ASSIGN_OR_RETURN(Expr * e, Parse(code, arena));
  return WriteSplitDocument(e, arena, doc);
}

}  // namespace promsplit::promql
