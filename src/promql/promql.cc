#include "promql/promql.h"

#include <cstdint>
#include <cstring>

#include "base/format.h"
#include "base/json.h"
#include "base/out_buffer.h"
#include "base/scratch_stack.h"

namespace promsplit::promql {
namespace {

// Everything of a leaf but its code is the same in every leaf.
constexpr std::string_view kLeafHead =
    R"({"is_binary_op":false,"left":null,"right":null,"op":"",)"
    R"("group_modifier":{"op":"","args":null},"join_modifier":{"op":"","args":null},"code":")";
constexpr std::string_view kCodeEnd = "\"}";
constexpr std::string_view kNoModifierJson = R"({"op":"","args":null})";

// The document writer, over a sink that either writes the text or only
// counts it, so that the size comes from the very code that writes.
// Counts in 64 bits on every target: where size_t has 32 (WebAssembly), the
// size of an oversized document would wrap around and pass for small.
struct CountSink {
  uint64_t n = 0;
  void Raw(std::string_view s) { n += s.size(); }
  void String(std::string_view s) { n += JsonStringLength(s); }
};

struct WriteSink {
  char* out;
  std::string& scratch;
  void Raw(std::string_view s) {
    CopyBytes(out, s.data(), s.size());
    out += s.size();
  }
  void String(std::string_view s) {
    scratch.clear();
    AppendJsonString(scratch, s);
    Raw(scratch);
  }
};

template <class Sink>
void WriteModifier(const ModifierExpr& m, Sink& out) {
  if (m.empty() && !m.hasArgs) {
    out.Raw(kNoModifierJson);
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

// Expr2Json: seven members per node, always in the same order. The nodes
// come in pre-order; a split node's opening is written when it comes, and
// its tail after its right child's, so the open ones wait on a stack (the
// low bit of an entry says whether the left child is done).
template <class Sink>
void Expr2Json(const std::vector<SplitNode>& nodes, std::string_view escaped, Sink& out) {
  auto code = [&](const SplitNode& n) {
    out.Raw(escaped.substr(n.begin, n.end - n.begin));
    out.Raw(kCodeEnd);
  };
  ScratchStack<size_t> open;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const SplitNode& n = nodes[i];
    if (n.isSplit) {
      out.Raw("{\"is_binary_op\":true,\"left\":");
      open.push(i << 1);
      continue;
    }
    out.Raw(kLeafHead);
    code(n);
    while (!open.empty()) {
      size_t top = open.pop();
      if ((top & 1) == 0) {
        out.Raw(",\"right\":");
        open.push(top | 1);
        break;
      }
      const SplitNode& s = nodes[top >> 1];
      const auto* be = static_cast<const BinaryOpExpr*>(s.expr);
      out.Raw(",\"op\":\"");
      out.Raw(binaryOpRow(be->Op).jsonName);
      out.Raw("\",\"group_modifier\":");
      WriteModifier(be->GroupModifier(), out);
      out.Raw(",\"join_modifier\":");
      WriteModifier(be->JoinModifier(), out);
      out.Raw(",\"code\":\"");
      code(s);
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

Status Document::LayOut(const Expr* root, Arena& arena, size_t maxSize) {
  root_ = root;
  size_ = 0;
  // The root's code is in the document, so a longer code is already too much.
  if (!SplitAndRender(root, maxSize, &escaped_, &nodes_, &scratch_)) {
    return TooLarge(arena, maxSize);
  }
  CountSink count;
  Expr2Json(nodes_, escaped_.view(), count);
  if (count.n >= maxSize) return TooLarge(arena, maxSize);
  size_ = static_cast<size_t>(count.n);
  return Status();
}

void Document::Write(char* out) const {
  WriteSink sink{out, scratch_};
  Expr2Json(nodes_, escaped_.view(), sink);
}

void Document::Trim() {
  auto shrink = [](std::string& s, size_t keep) {
    s.clear();
    if (s.capacity() > keep) std::string().swap(s);
  };
  escaped_.Trim(1 << 20);
  shrink(scratch_, 1 << 16);
  nodes_.clear();
  if (nodes_.capacity() > (1 << 12)) std::vector<SplitNode>().swap(nodes_);
  root_ = nullptr;
}

Status SplitBinaryOp(std::string_view code, Arena& arena, const ParseEnv& env, Document* doc,
                     size_t* stopOffset) {
  PS_ASSIGN_OR_RETURN(Expr * e, Parse(code, arena, env, stopOffset));
  return doc->LayOut(e, arena);
}

}  // namespace promsplit::promql
