// The splitter: parses a query, cuts its tree at the logical operators
// (recursively) and at the comparison operators (one level), and writes the
// split tree as one JSON document.
#ifndef PROMSPLIT_PROMQL_PROMQL_H_
#define PROMSPLIT_PROMQL_PROMQL_H_

#include <string>
#include <string_view>
#include <vector>

#include "base/arena.h"
#include "base/status.h"
#include "promql/split.h"
#include "query/parse.h"
#include "query/tree/ast.h"

namespace promsplit::promql {

// Texts handed to the caller stay below 2^30 bytes.
inline constexpr size_t kMaxDocumentSize = size_t{1} << 30;

// A document laid out and ready to be written: its exact size is known
// before a byte of it is written, so that the caller can write it straight
// into the block it hands out. A caller keeps one from call to call, so
// that its buffers are reused.
class Document {
 public:
  // Lays out the document of a syntax tree that Parse has finished. Fails,
  // before writing anything, when the document would reach maxSize bytes.
  Status LayOut(const Expr* root, Arena& arena, size_t maxSize = kMaxDocumentSize);

  size_t size() const { return size_; }
  // Writes the document: exactly size() bytes.
  void Write(char* out) const;
  // The canonical text of the whole query.
  void AppendCode(std::string* out) const { root_->AppendString(*out); }
  // The split tree's nodes, in the document's pre-order.
  const std::vector<SplitNode>& nodes() const { return nodes_; }

  // Drops what one large call grew, keeps what a typical call needs.
  void Trim();

 private:
  const Expr* root_ = nullptr;
  size_t size_ = 0;
  OutBuffer escaped_;  // the whole query's canonical text, escaped
  std::vector<SplitNode> nodes_;
  mutable std::string scratch_;  // for escaping the labels of modifiers
};

// Parses code with env and lays out its document, or returns the parser's
// error unchanged, with where the parse stopped in *stopOffset when given
// (see Parse). Nodes live in arena.
Status SplitBinaryOp(std::string_view code, Arena& arena, const ParseEnv& env, Document* doc,
                     size_t* stopOffset = nullptr);

}  // namespace promsplit::promql

#endif  // PROMSPLIT_PROMQL_PROMQL_H_
