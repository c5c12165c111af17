// Runs a corpus through SplitBinaryOp and FreeString, as a caller does, for
// the steady measures of the library that the timed benchmarks cannot give
// on a noisy machine:
//
//   corpus_loop FILE ROUNDS                 one pass over the corpus to warm
//                                           up (WarmUp), then ROUNDS passes in
//                                           RunRounds: callgrind counts there
//                                           only (--toggle-collect=RunRounds)
//   corpus_loop --threads N FILE ROUNDS     the same on N threads at once;
//                                           prints the CPU time per query
//   corpus_loop --processes N FILE ROUNDS   the same in N processes at once,
//                                           which share nothing: what the
//                                           machine alone does to the CPU
//                                           time when N cores are busy
//   corpus_loop --arena FILE                the arena bytes of each query
//
// FILE is JSON Lines (the member "q" of each line, as in the real-rules
// corpus) when it ends in .jsonl, else one query per line.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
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

void Once(std::vector<std::string>* queries) {
  for (std::string& q : *queries) {
    SplitBinaryOpResult res = SplitBinaryOp(q.data());
    FreeString(res.r0);
    FreeString(res.r1);
  }
}

// The thread's state and the caches are made here, outside what is counted.
extern "C" __attribute__((noinline)) void WarmUp(std::vector<std::string>* queries) {
  Once(queries);
}

// Callgrind counts from the start of this function to its end only
// (--toggle-collect=RunRounds), so loading the corpus is not counted.
extern "C" __attribute__((noinline)) void RunRounds(std::vector<std::string>* queries, int rounds) {
  for (int r = 0; r < rounds; ++r) Once(queries);
}

double Seconds(const rusage& u) {
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double CpuSeconds(int who) {
  rusage u{};
  getrusage(who, &u);
  return Seconds(u);
}

}  // namespace

int main(int argc, char** argv) {
  int threads = 0, processes = 0;
  bool arena = false;
  int i = 1;
  if (i + 1 < argc && std::strcmp(argv[i], "--threads") == 0) {
    threads = std::atoi(argv[i + 1]);
    i += 2;
  } else if (i + 1 < argc && std::strcmp(argv[i], "--processes") == 0) {
    processes = std::atoi(argv[i + 1]);
    i += 2;
  } else if (i < argc && std::strcmp(argv[i], "--arena") == 0) {
    arena = true;
    ++i;
  }
  if (i >= argc || threads < 0 || processes < 0) {
    std::fprintf(stderr,
                 "usage: corpus_loop [--threads N | --processes N | --arena] FILE [ROUNDS]\n");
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
  if (threads == 0 && processes == 0) {
    WarmUp(&queries);
    RunRounds(&queries, rounds);
    std::printf("%zu queries, %d rounds\n", queries.size(), rounds);
    return 0;
  }
  double n = static_cast<double>(queries.size()) * rounds * (threads + processes);
  if (processes > 0) {
    // Each child warms up before its clock starts, and reports its own
    // CPU time through a pipe.
    int fds[2];
    if (pipe(fds) != 0) return 1;
    for (int k = 0; k < processes; ++k) {
      if (fork() == 0) {
        WarmUp(&queries);
        double before = CpuSeconds(RUSAGE_SELF);
        RunRounds(&queries, rounds);
        double cpu = CpuSeconds(RUSAGE_SELF) - before;
        _exit(write(fds[1], &cpu, sizeof(cpu)) == sizeof(cpu) ? 0 : 1);
      }
    }
    double cpu = 0;
    for (int k = 0; k < processes; ++k) {
      double one = 0;
      if (read(fds[0], &one, sizeof(one)) != sizeof(one)) return 1;
      cpu += one;
    }
    while (wait(nullptr) > 0) {
    }
    std::printf("%d processes: %.3f us of CPU time per query\n", processes, cpu / n * 1e6);
    return 0;
  }
  // Each thread warms up (its state, the caches) before its clock starts,
  // and counts its own CPU time.
  std::vector<std::vector<std::string>> copies(static_cast<size_t>(threads), queries);
  std::vector<double> cpu(copies.size());
  std::vector<std::thread> running;
  for (size_t k = 0; k < copies.size(); ++k) {
    running.emplace_back([&copies, &cpu, k, rounds] {
      WarmUp(&copies[k]);
      double before = ThreadCpuSeconds();
      RunRounds(&copies[k], rounds);
      cpu[k] = ThreadCpuSeconds() - before;
    });
  }
  for (std::thread& t : running) t.join();
  double total = 0;
  for (double c : cpu) total += c;
  std::printf("%d threads: %.3f us of CPU time per query\n", threads, total / n * 1e6);
  return 0;
}
