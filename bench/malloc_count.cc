/*
 * Replaces the C allocation entry points with wrappers that bump the calling thread's counters and
 * then call glibc's __libc_ functions, which still do the allocating. The counters live in one
 * constinit thread_local struct that ThreadAllocCounts copies out whole. AllocCountingWorks makes
 * one malloc and free pair and reports whether the allocation count moved by exactly one.
 */
#include "malloc_count.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>

#include <malloc.h>

extern "C" {
// glibc's own allocator functions, called by name so that the wrappers below never call back into
// themselves.
void* __libc_malloc(size_t n);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t n);
void* __libc_memalign(size_t align, size_t n);
void __libc_free(void* p);
}

namespace promsplit::bench {
namespace {

// Constant-initialised, so reaching it is one thread-pointer-relative
// access: no initialisation guard, and no allocation inside malloc.
constinit thread_local AllocCounts counts;

inline void Count(size_t n) {
  ++counts.allocs;
  counts.bytes += n;
}

inline void CountFree(void* p) {
  if (p != nullptr) ++counts.frees;
}

}  // namespace

AllocCounts ThreadAllocCounts() {
  return counts;
}

bool AllocCountingWorks() {
  uint64_t before = counts.allocs;
  // volatile, so that the compiler cannot drop the pair.
  void* volatile p = std::malloc(24);
  std::free(p);
  return counts.allocs == before + 1;
}

}  // namespace promsplit::bench

using promsplit::bench::Count;
using promsplit::bench::CountFree;

extern "C" {

void* malloc(size_t n) noexcept {
  Count(n);
  return __libc_malloc(n);
}

void* calloc(size_t count, size_t size) noexcept {
  Count(count * size);
  return __libc_calloc(count, size);
}

void* realloc(void* p, size_t n) noexcept {
  Count(n);
  return __libc_realloc(p, n);
}

void free(void* p) noexcept {
  CountFree(p);
  __libc_free(p);
}

void* memalign(size_t align, size_t n) noexcept {
  Count(n);
  return __libc_memalign(align, n);
}

void* aligned_alloc(size_t align, size_t n) noexcept {
  Count(n);
  return __libc_memalign(align, n);
}

int posix_memalign(void** out, size_t align, size_t n) noexcept {
  // A bad alignment returns EINVAL before anything is counted; an allocation that then fails has
  // already been counted.
  if (align < sizeof(void*) || (align & (align - 1)) != 0) return EINVAL;
  Count(n);
  void* p = __libc_memalign(align, n);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}

}  // extern "C"
