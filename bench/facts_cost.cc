// What asking for the facts costs: every corpus query through SplitBinaryOp
// (and both FreeString) against PromsplitSplitFacts (and
// PromsplitFreeFacts), which gives the same document from the same parse
// with the facts beside it.
//
//   facts_cost FILE [ROUNDS]         CPU time per query of each, in
//                                    interleaved rounds, and their ratio
//   facts_cost --count plain|facts FILE
//                                    one warm-up pass, then one pass in
//                                    RunPass, which callgrind counts alone
//                                    (--toggle-collect=RunPass)
//
// FILE is JSON Lines (the member "q" of each line) when it ends in .jsonl,
// else one query per line.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "promsplit.h"
#include "promsplit_facts.h"
#include "queries.h"
#include "support/corpus_reader.h"

namespace {

bool Load(const std::string& path, std::vector<std::string>* queries) {
  if (!path.ends_with(".jsonl")) return promsplit::bench::LoadCorpus(path, queries);
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (auto q = promsplit::corpus::StringMember(line, "q")) queries->push_back(*q);
  }
  return !queries->empty();
}

void Plain(std::vector<std::string>* queries) {
  for (std::string& q : *queries) {
    SplitBinaryOpResult r = SplitBinaryOp(q.data());
    FreeString(r.r0);
    FreeString(r.r1);
  }
}

void Facts(std::vector<std::string>* queries) {
  for (const std::string& q : *queries) {
    PromsplitFacts r = PromsplitSplitFacts(q.c_str());
    PromsplitFreeFacts(&r);
  }
}

extern "C" __attribute__((noinline)) void RunPass(void (*pass)(std::vector<std::string>*),
                                                  std::vector<std::string>* queries) {
  pass(queries);
}

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "--count") == 0) {
    std::vector<std::string> queries;
    if (!Load(argv[3], &queries)) return 1;
    auto pass = std::strcmp(argv[2], "facts") == 0 ? Facts : Plain;
    pass(&queries);
    RunPass(pass, &queries);
    std::printf("%zu queries\n", queries.size());
    return 0;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: facts_cost FILE [ROUNDS] | facts_cost --count plain|facts FILE\n");
    return 2;
  }
  std::vector<std::string> queries;
  if (!Load(argv[1], &queries)) return 1;
  int rounds = argc > 2 ? std::atoi(argv[2]) : 15;
  Plain(&queries);
  Facts(&queries);
  std::vector<double> plain, facts, ratio;
  for (int r = 0; r < rounds; ++r) {
    double t0 = CpuSeconds();
    Plain(&queries);
    double t1 = CpuSeconds();
    Facts(&queries);
    double t2 = CpuSeconds();
    plain.push_back((t1 - t0) / static_cast<double>(queries.size()) * 1e6);
    facts.push_back((t2 - t1) / static_cast<double>(queries.size()) * 1e6);
    ratio.push_back(facts.back() / plain.back());
  }
  std::printf("%zu queries, %d interleaved rounds, medians\n", queries.size(), rounds);
  std::printf("plain split: %.3f us of CPU time per query\n", Median(plain));
  std::printf("with facts:  %.3f us of CPU time per query\n", Median(facts));
  std::printf("facts / plain: %.3f\n", Median(ratio));
  return 0;
}
