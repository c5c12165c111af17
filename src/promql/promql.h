// The splitter: parses a query, cuts its tree at the logical operators
// (recursively) and at the comparison operators (one level), and writes the
// split tree as one JSON document.
#ifndef PROMSPLIT_PROMQL_PROMQL_H_
#define PROMSPLIT_PROMQL_PROMQL_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/arena.h"
#include "base/out_buffer.h"
#include "base/status.h"
#include "promql/split.h"
#include "query/parse.h"
#include "query/tree/ast.h"

namespace promsplit::promql {

// Texts handed to the caller stay below 2^30 bytes.
inline constexpr size_t kMaxDocumentSize = size_t{1} << 30;

// The document of a split tree, laid out in a block of the Document's and
// then written where the caller wants it. A caller keeps one from call to
// call, so that its buffers are reused.
//
// Every node's text is rendered once: each leaf's code, and each split
// node's operator and the members that go with it, one after another in
// the order of the document, at the front of the block. That fixes the
// exact size of the document, which is checked against the limit before
// anything else is written (the codes of split nodes, which repeat their
// children's, make an N-term chain of "or" N^2 bytes long); then the
// pieces are spread to their places from the last to the first (each
// place is at or after where the piece was rendered), the fixed parts
// written between them, and each split node's code put together from its
// children's codes, already in place. A query that is one leaf, as most
// are, has its code rendered in its place at once. A large document is
// spread in the block itself, which is then handed out (Take), so that
// its bytes are never held twice.
class Document {
 public:
  // Renders the pieces of the document of a syntax tree that Parse has
  // finished, which fixes its size(); fails when the document would reach
  // maxSize bytes. querySize, when given, is the length of the query, by
  // which the block is made large enough at once for most documents.
  Status LayOut(const Expr* root, Arena& arena, size_t maxSize = kMaxDocumentSize,
                size_t querySize = 0);

  // A split node of two leaves is laid out without the walk over the
  // tree; on, every split tree is walked. The two give the same document
  // (the fuzzer and split_test check it).
  void WalkAlways(bool on) { walkAlways_ = on; }

  size_t size() const { return size_; }
  // Writes the document laid out: exactly size() bytes.
  void Write(char* out) const;
  // The document laid out, written in a malloc block of its own and
  // followed by a NUL byte, for the caller to free().
  char* Take();
  // The canonical text of the whole query.
  void AppendCode(std::string* out) const { root_->AppendString(*out); }
  // The split tree's nodes, in the document's pre-order.
  const std::vector<SplitNode>& nodes() const { return nodes_; }

  // Drops what one large call grew, keeps what a typical call needs. The
  // lists are emptied by the next LayOut; a typical call grew nothing, and
  // pays the tests only.
  void Trim() {
    root_ = nullptr;
    size_ = 0;
    if (block_.capacity() > kKeptBuffer || scratch_.capacity() > kKeptScratch ||
        nodes_.capacity() > kKeptNodes || laid_.capacity() > kKeptNodes ||
        order_.capacity() > kKeptNodes) {
      Shrink();
    }
  }

 private:
  // Where each node's pieces are rendered, and its sizes in the document.
  struct Laid {
    size_t piece = 0;       // a leaf's code, or a split node's tail then operator
    size_t tail = 0;        // a split node's members after its right child
    size_t op = 0;          // a split node's operator as its code holds it
    uint64_t code = 0;      // the code's size
    uint64_t document = 0;  // the node's part of the document
    uint64_t at = 0;        // where that part begins
    size_t right = 0;       // a split node's right child, once it is met
  };

  // Blocks of documents up to this size are kept from call to call.
  static constexpr size_t kKeptBlock = size_t{1} << 16;
  // What Trim keeps of the buffers and lists.
  static constexpr size_t kKeptBuffer = size_t{1} << 20;
  static constexpr size_t kKeptScratch = size_t{1} << 16;
  static constexpr size_t kKeptNodes = size_t{1} << 12;

  // Frees the buffers and lists that grew past what Trim keeps.
  void Shrink();

  // Spreads the pieces laid out in src to their places in dst, which is
  // src or a block of its own.
  void Spread(char* dst, const char* src) const;
  // Spread of a leaf alone.
  void SpreadLeaf(char* dst, const char* src) const;
  // Spread of the tree of one split node and two leaves into a block of
  // its own.
  void SpreadPair(char* dst, const char* src) const;
  // LayOut of a tree whose root is a split node: the size of the document,
  // or the size of the pieces once they reach maxSize.
  uint64_t LayOutPieces(const Expr* root, size_t maxSize);
  // LayOutPieces of a split node whose two children are leaves.
  uint64_t LayOutPair(const BinaryOpExpr* be, size_t maxSize);
  // The pieces of leaf i, and of split node s once its children's are
  // rendered.
  void RenderLeaf(size_t i);
  void RenderSplit(size_t s);

  const Expr* root_ = nullptr;
  size_t size_ = 0;
  OutBuffer block_;
  std::vector<SplitNode> nodes_;
  std::vector<Laid> laid_;
  std::vector<size_t> order_;  // the nodes in the order of their pieces
  std::string scratch_;        // for the rare piece that needs escaping
  bool walkAlways_ = false;
};

// Parses code with env and lays out its document, or returns the parser's
// error unchanged, with where the parse stopped in *stopOffset when given
// (see Parse). Nodes live in arena.
Status SplitBinaryOp(std::string_view code, Arena& arena, const ParseEnv& env, Document* doc,
                     size_t* stopOffset = nullptr);

}  // namespace promsplit::promql

#endif  // PROMSPLIT_PROMQL_PROMQL_H_
