#include "base/stack_guard.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/stack.h>
#else
#include <pthread.h>
#endif

namespace promsplit {
namespace {

StackGuard::Limit WithReserve(uintptr_t low, size_t size) {
  size_t reserve = size / 2 < kStackReserve ? size / 2 : kStackReserve;
  return low + reserve;
}

}  // namespace

#ifdef __EMSCRIPTEN__
// Platform shim: a WebAssembly module has one stack, in its own memory,
// which no thread attributes describe; it grows down from its base.
StackGuard StackGuard::ForThisThread() {
  uintptr_t low = emscripten_stack_get_end();
  return StackGuard(WithReserve(low, emscripten_stack_get_base() - low));
}
#else
StackGuard StackGuard::ForThisThread() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return StackGuard();
  void* addr = nullptr;
  size_t size = 0;
  int rc = pthread_attr_getstack(&attr, &addr, &size);
  pthread_attr_destroy(&attr);
  if (rc != 0 || size == 0) return StackGuard();
  // Stacks grow down on every platform we build for: addr is the low end.
  return StackGuard(WithReserve(reinterpret_cast<uintptr_t>(addr), size));
}
#endif

}  // namespace promsplit
