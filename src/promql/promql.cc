#include "promql/promql.h"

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

// Texts handed to the caller stay below 2^30 bytes. The document of an
// N-term chain of "or" grows with N^2, so its size is worked out before a
// byte of it is written.
constexpr size_t kMaxDocumentSize = size_t{1} << 30;

// The document writer, over a sink that either appends the text or only
// counts it, so that the size comes from the very code that writes.
struct WriteSink {
  std::string& dst;
  void Raw(std::string_view s) { dst += s; }
  void String(std::string_view s) { AppendJsonString(dst, s); }
  void Code(const Expression* n) {
    dst.push_back('"');
    AppendJsonEscaped(dst, n->Code);
    dst.push_back('"');
  }
};

struct CountSink {
  std::string_view rootCode;
  const std::vector<uint32_t>& extra;  // escaping extra of rootCode[0, i)
  size_t n = 0;
  void Raw(std::string_view s) { n += s.size(); }
  void String(std::string_view s) { n += JsonStringLength(s); }
  void Code(const Expression* node) {
    std::string_view code = node->Code;
    size_t from = static_cast<size_t>(code.data() - rootCode.data());
    n += 2 + code.size() + extra[from + code.size()] - extra[from];
  }
};

// An upper bound that needs no text at all: escaping makes a byte at most
// six bytes long.
struct BoundSink {
  size_t n = 0;
  void Raw(std::string_view s) { n += s.size(); }
  void String(std::string_view s) { n += 2 + 6 * s.size(); }
  void Code(const Expression* node) { n += 2 + 6 * node->codeLen; }
};

template <class Sink>
void WriteModifier(const ModifierExpr& m, Sink& out) {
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
      out.Raw("{\"is_binary_op\":false,\"left\":null,\"right\":null");
      WriteTail(n, out);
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

// extra[i]: how many bytes escaping adds to code[0, i). Nodes' codes start
// and end on code point boundaries of the root's code.
void EscapeExtras(std::string_view code, std::vector<uint32_t>& extra) {
  extra.assign(code.size() + 1, 0);
  uint32_t sum = 0;
  for (size_t i = 0; i < code.size();) {
    JsonExtra e = JsonEscapeExtra(code.substr(i));
    for (size_t k = 0; k < e.width; ++k) extra[i + k] = sum;
    sum += static_cast<uint32_t>(e.extra);
    i += e.width;
  }
  extra[code.size()] = sum;
}

Status TooLarge(Arena& arena) {
  return Errorf(arena, "the split tree is too large: its JSON document would exceed %d bytes",
                {kMaxDocumentSize});
}

}  // namespace

Status WriteSplitDocument(const Expr* e, Arena& arena, std::string* doc) {
  doc->clear();
  Expression* tree = parseExpr(e, false, arena);
  BoundSink bound;
  Expr2Json(tree, bound);
  bool mayBeTooLarge = bound.n >= kMaxDocumentSize;
  if (mayBeTooLarge && TotalCodeLength(tree) >= kMaxDocumentSize) return TooLarge(arena);

  std::string& rootCode = ThisThread().rootCode;
  rootCode.clear();
  e->AppendString(rootCode);
  AssignCode(tree, rootCode);
  if (mayBeTooLarge) {
    std::vector<uint32_t>& extra = ThisThread().extra;
    EscapeExtras(rootCode, extra);
    CountSink count{rootCode, extra};
    Expr2Json(tree, count);
    if (count.n >= kMaxDocumentSize) return TooLarge(arena);
    doc->reserve(count.n);
  }
  WriteSink write{*doc};
  Expr2Json(tree, write);
  return Status();
}

Status SplitBinaryOp(std::string_view code, Arena& arena, std::string* doc) {
  doc->clear();
  PS_ASSIGN_OR_RETURN(Expr * e, Parse(code, arena));
  return WriteSplitDocument(e, arena, doc);
}

}  // namespace promsplit::promql
