#include "base/stack_guard.h"

#include <pthread.h>

namespace promsplit {

StackGuard StackGuard::ForThisThread() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return StackGuard();
  void* addr = nullptr;
  size_t size = 0;
  int rc = pthread_attr_getstack(&attr, &addr, &size);
  pthread_attr_destroy(&attr);
  if (rc != 0 || size == 0) return StackGuard();
  size_t reserve = size / 2 < kStackReserve ? size / 2 : kStackReserve;
  // Stacks grow down on every platform we build for: addr is the low end.
  return StackGuard(reinterpret_cast<uintptr_t>(addr) + reserve);
}

}  // namespace promsplit
