#include "query/stack_guard.h"

#include <pthread.h>

#include "query/thread_state.h"

namespace promsplit {

namespace internal {

uintptr_t StackLimit() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  void* addr = nullptr;
  size_t size = 0;
  int rc = pthread_attr_getstack(&attr, &addr, &size);
  pthread_attr_destroy(&attr);
  if (rc != 0 || size == 0) return 0;
  size_t reserve = size / 2 < kStackReserve ? size / 2 : kStackReserve;
  // Stacks grow down on every platform we build for: addr is the low end.
  return reinterpret_cast<uintptr_t>(addr) + reserve;
}

}  // namespace internal
}  // namespace promsplit
