#include "promql/promql.h"

#include <cstdint>

#include "promql/json.h"
#include "promql/split.h"
#include "query/format.h"
#include "query/parse.h"
#include "query/scratch_stack.h"
#include "query/thread_state.h"

namespace promsplit::promql {
namespace {

// The document writer, over a sink that either appends the text or only
// counts it, so that the size comes from the very code that writes.
struct WriteSink {
  std::string& dst;
  void Raw(std::string_view s) { dst += s; }
  void String(std::string_view s) { AppendJsonString(dst, s); }
  void Code(const Expression* n) {
    dst.push_back('"');
    dst += n->EscapedCode;
    dst.push_back('"');
  }
};

// Counts in 64 bits on every target: where size_t has 32 (WebAssembly), the
// size of an oversized document would wrap around and pass for small.
struct CountSink {
  uint64_t n = 0;
  void Raw(std::string_view s) { n += s.size(); }
  void String(std::string_view s) { n += JsonStringLength(s); }
  void Code(const Expression* node) { n += 2 + node->EscapedCode.size(); }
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
  size_t nodes = 0;
  if (!RenderCodes(tree, &t.rootCode, &t.escapedCode, maxSize, &nodes)) {
    return TooLarge(arena, maxSize);
  }
  // A bound first, which is all small documents need: no node's escaped
  // code is longer than the root's, no node writes more than 256 bytes of
  // its own beside its code and its modifiers, and all modifiers together
  // are rendered within the root's code, so they escape to at most six
  // times that (plus quotes and commas).
  uint64_t bound = uint64_t{nodes} * (t.escapedCode.size() + 256) + 9 * uint64_t{t.rootCode.size()};
  if (bound >= maxSize) {
    CountSink count;
    Expr2Json(tree, count);
    if (count.n >= maxSize) return TooLarge(arena, maxSize);
    doc->reserve(static_cast<size_t>(count.n));
  }
  WriteSink write{*doc};
  Expr2Json(tree, write);
  return Status();
}

Status SplitBinaryOp(std::string_view code, Arena& arena, std::string* doc, size_t* stopOffset) {
  doc->clear();
  PS_ASSIGN_OR_RETURN(Expr * e, Parse(code, arena, stopOffset));
  return WriteSplitDocument(e, arena, doc);
}

}  // namespace promsplit::promql
