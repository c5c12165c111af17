#include "query/stack_guard.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/stack.h>
#else
#include <pthread.h>
#endif

#include "query/thread_state.h"

namespace promsplit {

namespace internal {

#ifdef __EMSCRIPTEN__
// Platform shim: a WebAssembly module has one stack, in its own memory,
// which no thread attributes describe; it grows down from its base.
uintptr_t StackLimit() {
  uintptr_t low = emscripten_stack_get_end();
  size_t size = emscripten_stack_get_base() - low;
  return low + (size / 2 < kStackReserve ? size / 2 : kStackReserve);
}
#else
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
#endif

}  // namespace internal
}  // namespace promsplit
