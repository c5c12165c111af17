// The benchmark suite of the splitter.
//
//   corpus/c_boundary          the realistic corpus through SplitBinaryOp
//                              and FreeString, as a caller sees it, with
//                              the allocations per query
//   corpus/c_boundary_mt       the same on 1, 2, 4 and 8 threads at once
//   corpus/parse               Parse alone, into a reset arena
//   corpus/write               rendering, split and JSON alone, over trees
//                              parsed before the timing starts
//   <family>/c_boundary/N      each synthetic family at each size N, with
//   <family>/parse/N           the time per byte of query text
//
// Before anything is timed, main checks that every corpus query splits,
// that writing a parsed tree twice gives one document, and that it is the
// document of the C boundary; any failure ends the run with exit status 1.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/arena.h"
#include "malloc_count.h"
#include "promql/promql.h"
#include "promsplit.h"
#include "queries.h"
#include "query/parse.h"

namespace promsplit::bench {
namespace {

constexpr size_t kArenaBlock = 64 * 1024;  // as the library's per-thread arena

std::vector<std::string> corpus;
size_t corpus_bytes = 0;

// Time per byte of query text: the byte rate inverted, in seconds (the
// console shows it with a prefix, e.g. "12.3ns").
benchmark::Counter TimePerByte(size_t bytes_per_iteration) {
  return benchmark::Counter(
      static_cast<double>(bytes_per_iteration),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void SetThroughput(benchmark::State& state, size_t queries, size_t bytes) {
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * queries));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void SetAllocCounters(benchmark::State& state, const AllocCounts& before, size_t queries) {
  AllocCounts after = ThreadAllocCounts();
  double n = static_cast<double>(state.iterations()) * static_cast<double>(queries);
  state.counters["allocs_per_query"] = benchmark::Counter(
      static_cast<double>(after.allocs - before.allocs) / n, benchmark::Counter::kAvgThreads);
  state.counters["alloc_bytes_per_query"] = benchmark::Counter(
      static_cast<double>(after.bytes - before.bytes) / n, benchmark::Counter::kAvgThreads);
}

// One call through the C boundary, as a caller makes it. Returns the
// document's length, or -1 on failure.
inline long SplitOnce(const std::string& q) {
  SplitBinaryOpResult r = SplitBinaryOp(const_cast<char*>(q.c_str()));
  long len = r.r1[0] == '\0' ? static_cast<long>(std::strlen(r.r0)) : -1;
  FreeString(r.r0);
  FreeString(r.r1);
  return len;
}

void BM_CorpusCBoundary(benchmark::State& state) {
  // An untimed pass, so that the thread's scratch space (in the library)
  // has reached its steady size before allocations are counted.
  for (const std::string& q : corpus) SplitOnce(q);
  AllocCounts before = ThreadAllocCounts();
  for (auto _ : state) {
    for (const std::string& q : corpus) {
      SplitBinaryOpResult r = SplitBinaryOp(const_cast<char*>(q.c_str()));
      benchmark::DoNotOptimize(r.r0);
      FreeString(r.r0);
      FreeString(r.r1);
    }
  }
  SetAllocCounters(state, before, corpus.size());
  SetThroughput(state, corpus.size(), corpus_bytes);
}

void BM_CorpusParse(benchmark::State& state) {
  Arena arena(kArenaBlock);
  for (const std::string& q : corpus) {
    arena.Reset();
    benchmark::DoNotOptimize(Parse(q, arena).ok());
  }
  AllocCounts before = ThreadAllocCounts();
  for (auto _ : state) {
    for (const std::string& q : corpus) {
      arena.Reset();
      Result<Expr*> e = Parse(q, arena);
      benchmark::DoNotOptimize(e.value());
    }
  }
  SetAllocCounters(state, before, corpus.size());
  SetThroughput(state, corpus.size(), corpus_bytes);
}

// The corpus parsed once: each tree in an arena of its own, which lives as
// long as the tree is written.
struct ParsedCorpus {
  std::vector<std::unique_ptr<Arena>> arenas;
  std::vector<const Expr*> trees;
};

bool ParseAll(ParsedCorpus* parsed) {
  for (const std::string& q : corpus) {
    parsed->arenas.push_back(std::make_unique<Arena>());
    Result<Expr*> e = Parse(q, *parsed->arenas.back());
    if (!e.ok()) {
      std::fprintf(stderr, "cannot parse %s: %.*s\n", q.c_str(),
                   static_cast<int>(e.status().message().size()), e.status().message().data());
      return false;
    }
    parsed->trees.push_back(e.value());
  }
  return true;
}

void BM_CorpusWrite(benchmark::State& state) {
  ParsedCorpus parsed;
  if (!ParseAll(&parsed)) {
    state.SkipWithError("the corpus does not parse");
    return;
  }
  // The split tree of each write goes into this arena, reset before each
  // one; the parsed trees are only read.
  Arena scratch(kArenaBlock);
  promql::Document document;
  std::string doc;
  auto write = [&](const Expr* e) {
    scratch.Reset();
    Status st = document.LayOut(e, scratch);
    doc.resize(document.size());
    if (st.ok()) document.Write(doc.data());
    return st.ok();
  };
  for (const Expr* e : parsed.trees) benchmark::DoNotOptimize(write(e));
  AllocCounts before = ThreadAllocCounts();
  for (auto _ : state) {
    for (const Expr* e : parsed.trees) {
      benchmark::DoNotOptimize(write(e));
      benchmark::DoNotOptimize(doc.data());
    }
  }
  SetAllocCounters(state, before, corpus.size());
  SetThroughput(state, corpus.size(), corpus_bytes);
}

void BM_SyntheticCBoundary(benchmark::State& state, const Family* family) {
  std::string q = family->make(static_cast<size_t>(state.range(0)));
  long doc_len = SplitOnce(q);
  if (doc_len < 0) {
    std::string error;
    SplitThroughLibrary(q, nullptr, &error);
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    SplitBinaryOpResult r = SplitBinaryOp(q.data());
    benchmark::DoNotOptimize(r.r0);
    FreeString(r.r0);
    FreeString(r.r1);
  }
  SetThroughput(state, 1, q.size());
  state.counters["time_per_byte"] = TimePerByte(q.size());
  state.counters["query_bytes"] = static_cast<double>(q.size());
  state.counters["doc_bytes"] = static_cast<double>(doc_len);
}

void BM_SyntheticParse(benchmark::State& state, const Family* family) {
  std::string q = family->make(static_cast<size_t>(state.range(0)));
  Arena arena(kArenaBlock);
  if (Result<Expr*> e = Parse(q, arena); !e.ok()) {
    state.SkipWithError(std::string(e.status().message()).c_str());
    return;
  }
  for (auto _ : state) {
    arena.Reset();
    Result<Expr*> e = Parse(q, arena);
    benchmark::DoNotOptimize(e.value());
  }
  SetThroughput(state, 1, q.size());
  state.counters["time_per_byte"] = TimePerByte(q.size());
  state.counters["query_bytes"] = static_cast<double>(q.size());
}

// The checks that make the figures mean something: the corpus splits,
// a parsed tree can be written again with the same result, and the
// document writer alone gives the C boundary's document.
bool CheckCorpus() {
  if (!AllSplit(corpus)) return false;
  ParsedCorpus parsed;
  if (!ParseAll(&parsed)) return false;
  Arena scratch(kArenaBlock);
  promql::Document document;
  auto write = [&](const Expr* e, std::string* out) {
    scratch.Reset();
    Status st = document.LayOut(e, scratch);
    out->resize(st.ok() ? document.size() : 0);
    if (st.ok()) document.Write(out->data());
    return st;
  };
  std::string first, second, through_library, error;
  for (size_t i = 0; i < corpus.size(); ++i) {
    Status a = write(parsed.trees[i], &first);
    Status b = write(parsed.trees[i], &second);
    SplitThroughLibrary(corpus[i], &through_library, &error);
    if (!a.ok() || !b.ok() || first != second || first != through_library) {
      std::fprintf(stderr,
                   "corpus query %zu: writing its parsed tree twice, or through the library, "
                   "gives different documents\n  query: %s\n",
                   i + 1, corpus[i].c_str());
      return false;
    }
  }
  return true;
}

void RegisterAll() {
  benchmark::RegisterBenchmark("corpus/c_boundary", BM_CorpusCBoundary);
  benchmark::RegisterBenchmark("corpus/c_boundary_mt", BM_CorpusCBoundary)
      ->Threads(1)
      ->Threads(2)
      ->Threads(4)
      ->Threads(8)
      ->UseRealTime();
  benchmark::RegisterBenchmark("corpus/parse", BM_CorpusParse);
  benchmark::RegisterBenchmark("corpus/write", BM_CorpusWrite);
  for (const Family& f : Families()) {
    auto* boundary = benchmark::RegisterBenchmark((std::string(f.name) + "/c_boundary").c_str(),
                                                  BM_SyntheticCBoundary, &f);
    auto* parse = benchmark::RegisterBenchmark((std::string(f.name) + "/parse").c_str(),
                                               BM_SyntheticParse, &f);
    for (size_t n : f.sizes) {
      boundary->Arg(static_cast<int64_t>(n));
      parse->Arg(static_cast<int64_t>(n));
    }
  }
}

}  // namespace
}  // namespace promsplit::bench

int main(int argc, char** argv) {
  using namespace promsplit::bench;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!AllocCountingWorks()) {
    std::fprintf(stderr, "malloc is not interposed: allocations cannot be counted\n");
    return 1;
  }
  std::string path = CorpusPath();
  if (!LoadCorpus(path, &corpus)) return 1;
  for (const std::string& q : corpus) corpus_bytes += q.size();
  if (!CheckCorpus()) {
    std::fprintf(stderr, "the corpus %s is not fit for benchmarking\n", path.c_str());
    return 1;
  }
  std::printf("corpus: %s, %zu queries, %zu bytes\n", path.c_str(), corpus.size(), corpus_bytes);
  RegisterAll();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
