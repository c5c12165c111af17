// Peak memory of one call on a 1 MiB query, for three shapes:
//
//   realistic   the corpus queries, each in parentheses, joined with " + "
//   plus_chain  "a + a + ... + a"
//   dense_chain "a+a+...+a": the most operations a byte of query can hold
//
// Each shape runs in a child process of its own, so that one's high-water
// mark does not hide the other's. The child builds the query, notes its
// resident size, makes one SplitBinaryOp call and frees the result; the
// parent reads the child's peak resident size from wait4.
//
// Usage: peak_memory [SHAPE...]   (default: all three)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "promsplit.h"
#include "queries.h"

namespace promsplit::bench {
namespace {

constexpr size_t kQueryBytes = size_t{1} << 20;

// What the child reports through a pipe.
struct ChildReport {
  size_t query_bytes = 0;
  size_t doc_bytes = 0;
  long rss_before_kib = 0;  // resident size just before the call
  double seconds = 0;
  bool ok = false;
  char error[256] = {};
};

long CurrentRssKib() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return -1;
  long pages_total = 0, pages_resident = 0;
  int got = std::fscanf(f, "%ld %ld", &pages_total, &pages_resident);
  std::fclose(f);
  if (got != 2) return -1;
  return pages_resident * (sysconf(_SC_PAGESIZE) / 1024);
}

bool BuildQuery(std::string_view shape, std::string* q) {
  if (shape == "realistic") {
    std::vector<std::string> corpus;
    if (!LoadCorpus(CorpusPath(), &corpus)) return false;
    *q = JoinedCorpus(corpus, kQueryBytes);
    return true;
  }
  if (shape == "plus_chain" || shape == "dense_chain") {
    *q = PlusChain(kQueryBytes, shape == "dense_chain");
    return true;
  }
  return false;
}

ChildReport RunChild(std::string_view shape) {
  ChildReport report;
  std::string q;
  if (!BuildQuery(shape, &q)) {
    std::snprintf(report.error, sizeof report.error, "unknown shape or unreadable corpus");
    return report;
  }
  q.shrink_to_fit();
  report.query_bytes = q.size();
  report.rss_before_kib = CurrentRssKib();
  auto start = std::chrono::steady_clock::now();
  SplitBinaryOpResult r = SplitBinaryOp(q.data());
  report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  report.ok = r.r1[0] == '\0';
  report.doc_bytes = std::strlen(r.r0);
  if (!report.ok) std::snprintf(report.error, sizeof report.error, "%s", r.r1);
  FreeString(r.r0);
  FreeString(r.r1);
  return report;
}

// Runs one shape in a child. Returns false when the child failed.
bool Measure(std::string_view shape) {
  int fds[2];
  if (pipe(fds) != 0) {
    std::perror("pipe");
    return false;
  }
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    return false;
  }
  if (pid == 0) {
    close(fds[0]);
    ChildReport report = RunChild(shape);
    ssize_t w = write(fds[1], &report, sizeof report);
    _exit(w == static_cast<ssize_t>(sizeof report) ? 0 : 1);
  }
  close(fds[1]);
  ChildReport report;
  ssize_t got = read(fds[0], &report, sizeof report);
  close(fds[0]);
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      got != static_cast<ssize_t>(sizeof report)) {
    std::fprintf(stderr, "%.*s: the measuring process failed\n", static_cast<int>(shape.size()),
                 shape.data());
    return false;
  }
  if (!report.ok) {
    std::fprintf(stderr, "%.*s: the query did not split: %s\n", static_cast<int>(shape.size()),
                 shape.data(), report.error);
    return false;
  }
  long peak_kib = usage.ru_maxrss;  // KiB on Linux
  std::printf("%-12.*s %10zu %12zu %10.1f %14.1f %12.1f %10.1f\n", static_cast<int>(shape.size()),
              shape.data(), report.query_bytes, report.doc_bytes, report.rss_before_kib / 1024.0,
              peak_kib / 1024.0, (peak_kib - report.rss_before_kib) / 1024.0, report.seconds * 1e3);
  return true;
}

}  // namespace
}  // namespace promsplit::bench

int main(int argc, char** argv) {
  std::vector<std::string_view> shapes;
  for (int i = 1; i < argc; ++i) shapes.push_back(argv[i]);
  if (shapes.empty()) shapes = {"realistic", "plus_chain", "dense_chain"};
  std::printf("peak memory of one SplitBinaryOp call on a 1 MiB query\n");
  std::printf("%-12s %10s %12s %10s %14s %12s %10s\n", "shape", "query_B", "document_B", "rss_MiB",
              "peak_rss_MiB", "growth_MiB", "call_ms");
  bool ok = true;
  for (std::string_view shape : shapes) ok = promsplit::bench::Measure(shape) && ok;
  return ok ? 0 : 1;
}
