// The inputs of the benchmarks: the realistic corpus (one query per line of
// corpus/realistic.txt) and synthetic queries that grow with a size N.
#ifndef PROMSPLIT_BENCH_QUERIES_H_
#define PROMSPLIT_BENCH_QUERIES_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace promsplit::bench {

// The file named by $PROMSPLIT_BENCH_CORPUS, or the corpus of this source
// tree.
std::string CorpusPath();

// Reads one query per line; blank lines and lines starting with '#' are
// skipped. Returns false (and says why on stderr) when the file cannot be
// read or holds no query.
bool LoadCorpus(const std::string& path, std::vector<std::string>* queries);

// Runs every query through the C boundary and prints each one that fails
// with its line's message. Returns whether all succeeded.
bool AllSplit(const std::vector<std::string>& queries);

// Splits one query through the C boundary. On success stores the document
// in *doc and returns true; otherwise stores the message in *error.
bool SplitThroughLibrary(const std::string& query, std::string* doc, std::string* error);

// A synthetic family: a query shape parameterised by a size N.
struct Family {
  const char* name;
  std::string (*make)(size_t n);
  std::vector<size_t> sizes;
};

// up{job="j0"} or up{job="j1"} or ... with n terms.
std::string OrChain(size_t n);
// n opening parentheses around rate(x[5m]) and n closing ones.
std::string NestedParens(size_t n);
// One selector with n label filters of distinct names.
std::string LabelFilters(size_t n);
// One string literal of exactly n bytes, quotes included (n >= 2), with
// some escapes and multi-byte UTF-8 in it.
std::string StringLiteral(size_t n);

// The four families with the sizes the benchmarks run (nesting stops below
// the parser's depth limit of 1000).
const std::vector<Family>& Families();

// About `bytes` bytes of query text made of whole realistic queries, each
// in parentheses, joined with " + " (at least `bytes`, at most one query
// more). The root is an addition, so the document has one node.
std::string JoinedCorpus(const std::vector<std::string>& queries, size_t bytes);
// "a + a + ... + a" (or "a+a+...+a" when dense), at least `bytes` long.
std::string PlusChain(size_t bytes, bool dense = false);

}  // namespace promsplit::bench

#endif  // PROMSPLIT_BENCH_QUERIES_H_
