/*
 * Builds the benchmarks' inputs: the realistic corpus, read from a path the environment can
 * override, and synthetic queries that grow with N. SplitThroughLibrary copies both result strings
 * out and frees them, so callers such as AllSplit never hold the library's memory.
 */
#include "queries.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "promsplit.h"

#ifndef PROMSPLIT_BENCH_CORPUS
#define PROMSPLIT_BENCH_CORPUS "bench/corpus/realistic.txt"
#endif

namespace promsplit::bench {

std::string CorpusPath() {
  const char* env = std::getenv("PROMSPLIT_BENCH_CORPUS");
  // An unset or empty variable falls back to the compiled-in default.
  return env != nullptr && *env != '\0' ? env : PROMSPLIT_BENCH_CORPUS;
}

bool LoadCorpus(const std::string& path, std::vector<std::string>* queries) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "cannot read the corpus %s\n", path.c_str());
    return false;
  }
  // Cleared first, so a reused vector holds only this file's queries.
  queries->clear();
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    queries->push_back(line);
  }
  if (queries->empty()) {
    std::fprintf(stderr, "the corpus %s holds no query\n", path.c_str());
    return false;
  }
  return true;
}

bool SplitThroughLibrary(const std::string& query, std::string* doc, std::string* error) {
  SplitBinaryOpResult r = SplitBinaryOp(const_cast<char*>(query.c_str()));
  // An empty message in r1 means success.
  bool ok = r.r1[0] == '\0';
  if (doc != nullptr) doc->assign(r.r0);
  if (error != nullptr) error->assign(r.r1);
  FreeString(r.r0);
  FreeString(r.r1);
  return ok;
}

bool AllSplit(const std::vector<std::string>& queries) {
  bool all = true;
  std::string error;
  for (size_t i = 0; i < queries.size(); ++i) {
    if (SplitThroughLibrary(queries[i], nullptr, &error)) continue;
    std::fprintf(stderr, "corpus query %zu does not split: %s\n  query: %s\n", i + 1, error.c_str(),
                 queries[i].c_str());
    all = false;
  }
  return all;
}

std::string OrChain(size_t n) {
  std::string q;
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) q += " or ";
    q += "up{job=\"j" + std::to_string(i) + "\"}";
  }
  return q;
}

std::string NestedParens(size_t n) {
  return std::string(n, '(') + "rate(x[5m])" + std::string(n, ')');
}

std::string LabelFilters(size_t n) {
  static constexpr const char* kOps[] = {"=", "!=", "=", "=~"};
  std::string q = "http_requests_total{";
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) q += ", ";
    std::string id = std::to_string(i);
    // The operators cycle every four filters, so i = 5 gives label_5!="value-5".
    q += "label_" + id + kOps[i % 4] + "\"value-" + id + "\"";
  }
  return q + "}";
}

std::string StringLiteral(size_t n) {
  // Pieces that are never cut: an escape or a multi-byte character stays
  // whole, and the literal is padded with plain letters to its size.
  static constexpr const char* kPieces[] = {"disk ", "\\\"full\\\" ", "on ",  "h\xc3\xb4te ",
                                            "\\n",   "at ",           "90% ", "\xe2\x86\x92 "};
  std::string q = "\"";
  // room is the body's size without the quotes; q.size() - 1 below is the body written so far, as
  // q starts with its opening quote. An n below 2 still gives the two-byte empty literal.
  size_t room = n < 2 ? 0 : n - 2;
  for (size_t i = 0;; ++i) {
    std::string_view piece = kPieces[i % std::size(kPieces)];
    // The loop stops at the first piece that would not fit, so no escape or multi-byte character
    // is cut: n = 10 gives room 8, "disk " takes 5, the 9-byte escaped piece does not fit, and 3
    // 'x' pad the body.
    if (q.size() - 1 + piece.size() > room) break;
    q += piece;
  }
  q.append(room - (q.size() - 1), 'x');
  return q + "\"";
}

const std::vector<Family>& Families() {
  // A function-local static, built on the first call and shared by every later one.
  static const std::vector<Family> families = {
      {"or_chain", OrChain, {10, 100, 1000, 3000, 10000}},
      {"nested_parens", NestedParens, {10, 100, 900}},
      {"label_filters", LabelFilters, {10, 100, 1000, 10000}},
      {"string_literal", StringLiteral, {10, 100, 1000, 10000}},
  };
  return families;
}

std::string JoinedCorpus(const std::vector<std::string>& queries, size_t bytes) {
  std::string q;
  // The queries repeat in order through i % size when the corpus is shorter than bytes.
  for (size_t i = 0; q.size() < bytes; ++i) {
    if (i > 0) q += " + ";
    q += '(';
    q += queries[i % queries.size()];
    q += ')';
  }
  return q;
}

std::string PlusChain(size_t bytes, bool dense) {
  std::string_view term = dense ? "+a" : " + a";
  std::string q = "a";
  while (q.size() < bytes) q += term;
  return q;
}

}  // namespace promsplit::bench
