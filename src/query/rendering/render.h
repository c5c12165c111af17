// Canonical query text. The text depends only on the tree: keywords in lower
// case, one space around operators, operands that are binary operations in
// parentheses, modifiers after the arguments.
#ifndef PROMSPLIT_QUERY_RENDERING_RENDER_H_
#define PROMSPLIT_QUERY_RENDERING_RENDER_H_

#include <cstddef>
#include <string>

#include "base/out_buffer.h"
#include "query/tree/ast.h"

namespace promsplit {

// " op [bool] [group modifier] [join modifier] ": what a binary operation
// writes between its two operands.
void AppendOperator(std::string& dst, const BinaryOpExpr* be);

// Told, while a tree is rendered, where the text of each node begins and
// ends: the node's own text, without the parentheses that its parent puts
// around it. Nodes are begun in pre-order and ended in post-order; a leaf
// that stands at several places of the tree is told of at each. Begin
// returns whether to be told of the nodes inside e; if not, the next thing
// told is e's End.
class RenderObserver {
 public:
  virtual bool Begin(const Expr* e, size_t at) = 0;
  virtual void End(const Expr* e, size_t at) = 0;

 protected:
  ~RenderObserver() = default;
};

// Expr::AppendString, but the text escaped as a JSON string holds it
// (without the quotes), telling observer of every node. scratch is room for
// the rare piece that needs escaping.
void AppendJsonEscapedString(const Expr* e, OutBuffer& dst, RenderObserver& observer,
                             std::string& scratch);

}  // namespace promsplit

#endif  // PROMSPLIT_QUERY_RENDERING_RENDER_H_
