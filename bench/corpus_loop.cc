// Runs a corpus through SplitBinaryOp and FreeString, as a caller does, for
// the steady measures of the library that the timed benchmarks cannot give
// on a noisy machine:
//
//   corpus_loop FILE ROUNDS                 ROUNDS passes over the corpus in
//                                           RunRounds (for callgrind, which
//                                           counts instructions there only)
//   corpus_loop --threads N FILE ROUNDS     the same on N threads at once;
//                                           prints the CPU time per query
//   corpus_loop --arena FILE                the arena bytes of each query
//
// FILE is JSON Lines (the member "q" of each line, as in the real-rules
// corpus) when it ends in .jsonl, else one query per line.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/arena.h"
#include "promsplit.h"
#include "queries.h"
#include "query/parse.h"
#include "support/corpus_reader.h"

namespace {

bool Load(const std::string& path, std::vector<std::string>* queries) {
  if (!path.ends_with(".jsonl")) return promsplit::bench::LoadCorpus(path, queries);
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return false;
  }
  for (std::string line; std::getline(in, line);) {
    if (auto q = promsplit::corpus::StringMember(line, "q")) queries->push_back(*q);
  }
  return !queries->empty();
}

// Callgrind counts from the start of this function to its end only
// (--toggle-collect=RunRounds), so loading the corpus is not counted.
extern "C" __attribute__((noinline)) void RunRounds(std::vector<std::string>* queries, int rounds) {
  for (int r = 0; r < rounds; ++r) {
    for (std::string& q : *queries) {
      SplitBinaryOpResult res = SplitBinaryOp(q.data());
      FreeString(res.r0);
      FreeString(res.r1);
    }
  }
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  int threads = 0;
  bool arena = false;
  int i = 1;
  if (i < argc && std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
    threads = std::atoi(argv[i + 1]);
    i += 2;
  } else if (i < argc && std::strcmp(argv[i], "--arena") == 0) {
    arena = true;
    ++i;
  }
  if (i >= argc) {
    std::fprintf(stderr, "usage: corpus_loop [--threads N | --arena] FILE [ROUNDS]\n");
    return 2;
  }
  std::vector<std::string> queries;
  if (!Load(argv[i], &queries)) return 1;
  int rounds = i + 1 < argc ? std::atoi(argv[i + 1]) : 1;

  if (arena) {
    size_t bytes = 0, ok = 0;
    for (const std::string& q : queries) {
      promsplit::Arena a;
      if (!promsplit::Parse(q, a).ok()) continue;
      bytes += a.BytesUsed();
      ++ok;
    }
    std::printf("%zu queries parsed, %.0f arena bytes per query\n", ok,
                static_cast<double>(bytes) / static_cast<double>(ok));
    return 0;
  }
  if (threads == 0) {
    RunRounds(&queries, rounds);
    std::printf("%zu queries, %d rounds\n", queries.size(), rounds);
    return 0;
  }
  // Each thread warms up (its state, the caches) before the clock starts.
  std::vector<std::vector<std::string>> copies(static_cast<size_t>(threads), queries);
  for (auto& c : copies) RunRounds(&c, 1);
  double before = CpuSeconds();
  std::vector<std::thread> running;
  for (auto& c : copies) running.emplace_back([&c, rounds] { RunRounds(&c, rounds); });
  for (std::thread& t : running) t.join();
  double cpu = CpuSeconds() - before;
  double n = static_cast<double>(queries.size()) * rounds * threads;
  std::printf("%d threads: %.3f us of CPU time per query\n", threads, cpu / n * 1e6);
  return 0;
}
