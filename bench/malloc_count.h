// Allocation counting for the benchmark executable. malloc_count.cc
// defines malloc, calloc, realloc, free and the aligned allocators, counts
// each call in per-thread counters and forwards it to glibc's own
// allocator. Definitions in the executable take precedence over libc's for
// every module of the process, so the shared library's allocations (and
// those of the C++ runtime and RE2) are counted too.
#ifndef PROMSPLIT_BENCH_MALLOC_COUNT_H_
#define PROMSPLIT_BENCH_MALLOC_COUNT_H_

#include <cstdint>

namespace promsplit::bench {

struct AllocCounts {
  uint64_t allocs = 0;  // malloc, calloc, the aligned allocators, and realloc
  uint64_t bytes = 0;   // bytes requested by those calls
  uint64_t frees = 0;   // free of a non-null pointer
};

// The calling thread's counts since it started.
AllocCounts ThreadAllocCounts();

// Whether the definitions are in force (an allocation on this thread
// moves the counter); false means the counts would stay at zero.
bool AllocCountingWorks();

}  // namespace promsplit::bench

#endif  // PROMSPLIT_BENCH_MALLOC_COUNT_H_
