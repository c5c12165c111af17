// A safety net under the nesting limits: recursive passes stop with an
// error instead of overflowing a thread stack that is smaller than the
// limits were sized for (the limits fit comfortably in 1 MiB; some
// platforms give threads 128 KiB).
#ifndef PROMSPLIT_QUERY_STACK_GUARD_H_
#define PROMSPLIT_QUERY_STACK_GUARD_H_

#include <cstddef>
#include <cstdint>

#include "query/thread_state.h"

namespace promsplit {

// Stack kept free for the work done between two checks (leaf calls into
// the regexp engine, the allocator, formatting); half of a smaller stack.
inline constexpr size_t kStackReserve = 128 * 1024;

inline constexpr const char* kStackExhaustedMessage =
    "query is nested too deeply for the stack of the calling thread";

namespace internal {
uintptr_t StackLimit();  // lowest usable address plus the reserve; 0 if unknown
}

// True when the calling thread is within kStackReserve of its stack's end.
// Asked at every level of every recursive pass, so it is a load and a
// compare.
inline bool StackExhausted() {
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < ThisThread().stackLimit;
}

}  // namespace promsplit

#endif  // PROMSPLIT_QUERY_STACK_GUARD_H_
