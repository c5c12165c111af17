// What compiling a regular expression costs against what the query's
// compile budget charges for it, over pattern shapes: the real ones, the
// largest the engine allows, and those whose parse outweighs their
// program. The budget's time bound is the largest time per charged
// instruction times the budget.
//
// Each shape runs in a child process of its own, so that the peak resident
// size (from wait4) is the shape's. The child compiles the shape three
// times, as the library does (the whole-value form, the engine's default
// options), after one small pattern: the first on memory the process never
// used (cold), the others on memory it used and freed (warm, the faster).
//
// Usage: regexp_cost [SHAPE-NAME...]   (default: all)
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "query/regexps/regexp_cache.h"
#include "query/regexps/regexp_cost.h"

namespace promsplit::bench {
namespace {

std::string Joined(std::string_view item, int n, std::string_view sep = "|") {
  std::string r;
  for (int i = 0; i < n; ++i) r.append(i ? sep : "").append(item);
  return r;
}

// n values of eight hexadecimal digits that share few prefixes, as host or
// instance names do.
std::string Values(int n) {
  std::string r;
  uint64_t x = 0x9E3779B97F4A7C15u;
  char buf[16];
  for (int i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(x));
    r.append(i ? "|" : "").append(buf);
  }
  return r;
}

struct Shape {
  const char* name;
  std::string value;  // the label filter's value
};

std::vector<Shape> Shapes() {
  return {
      {"status_5xx", "5.."},
      {"path", "/api/v[0-9]+/(users|orders)/.*"},
      {"values_100", Values(100)},
      {"values_9400", Values(9400)},
      {"values_37500", Values(37500)},
      {"hostname", "[\\p{L}\\p{N}_.-]{1,253}"},
      {"pL_60", "\\pL{60}"},
      {"pL_400", "\\pL{400}"},
      {"pL_1000_too_large", "\\pL{1000}"},
      {"dot_1000", ".{1000}"},
      {"alt_a_4000", Joined("a", 4000)},
      {"alt_pL_1000", Joined("\\pL", 1000)},
      {"alt_pL_4000_refused", Joined("\\pL", 4000)},
      {"alt_PL_fold_1000", "(?i)" + Joined("\\PL", 1000)},
      {"alt_4classes_250", Joined("[\\pL\\pN\\pP\\pS]", 250)},
      {"alt_pGreek_1000", Joined("\\p{Greek}", 1000)},
      {"alt_fold_range_1000", Joined("(?i)[\\x{0}-\\x{10FFFF}]", 1000)},
      {"cat_pL_1000_too_large", Joined("\\pL", 1000, "")},
      {"nested_opt_1000", "(?:a?){1000}"},
  };
}

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

long CurrentRssKib() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return -1;
  long total = 0, resident = 0;
  int got = std::fscanf(f, "%ld %ld", &total, &resident);
  std::fclose(f);
  return got == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

struct Report {
  bool compiled = false;
  uint64_t charge = 0;
  uint64_t parse = 0;
  double cold = 0, warm = 0;  // CPU seconds
  long rssBeforeKib = 0;
};

Report Run(const Shape& s) {
  Report r;
  std::string re = AnchoredPattern(s.value);
  r.parse = regexpParseCost(re).cost;
  compileOutcome("^(?:\\pN+x)$");  // what the process does once, before any pattern
  r.rssBeforeKib = CurrentRssKib();
  double times[3];
  for (double& t : times) {
    double start = CpuSeconds();
    regexpOutcome o = compileOutcome(re);
    t = CpuSeconds() - start;
    r.compiled = o.compiled;
    r.charge = o.cost;
  }
  r.cold = times[0];
  r.warm = std::min(times[1], times[2]);
  return r;
}

bool Measure(const Shape& s, double* worstUsPerUnit) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(fds[0]);
    Report r = Run(s);
    _exit(write(fds[1], &r, sizeof r) == static_cast<ssize_t>(sizeof r) ? 0 : 1);
  }
  close(fds[1]);
  Report r;
  ssize_t got = read(fds[0], &r, sizeof r);
  close(fds[0]);
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      got != static_cast<ssize_t>(sizeof r)) {
    std::fprintf(stderr, "%s: the measuring process failed\n", s.name);
    return false;
  }
  double perUnit = r.warm * 1e6 / static_cast<double>(r.charge);
  *worstUsPerUnit = std::max(*worstUsPerUnit, perUnit);
  std::printf("%-22s %8zu %3s %10llu %10llu %9.1f %9.1f %8.3f %9.1f\n", s.name, s.value.size(),
              r.compiled ? "ok" : "no", static_cast<unsigned long long>(r.parse),
              static_cast<unsigned long long>(r.charge), r.cold * 1e3, r.warm * 1e3, perUnit,
              (usage.ru_maxrss - r.rssBeforeKib) / 1024.0);
  return true;
}

}  // namespace
}  // namespace promsplit::bench

int main(int argc, char** argv) {
  using namespace promsplit::bench;
  std::printf(
      "compile cost of one pattern against its charge (CPU time; us/unit of the warm one)\n");
  std::printf("%-22s %8s %3s %10s %10s %9s %9s %8s %9s\n", "shape", "bytes", "", "parse", "charge",
              "cold_ms", "warm_ms", "us/unit", "peak_MiB");
  double worst = 0;
  bool ok = true;
  for (const Shape& s : Shapes()) {
    bool wanted = argc == 1;
    for (int i = 1; i < argc; ++i) wanted = wanted || std::strcmp(argv[i], s.name) == 0;
    if (wanted) ok = Measure(s, &worst) && ok;
  }
  std::printf("most time per charged instruction: %.3f us\n", worst);
  return ok ? 0 : 1;
}
