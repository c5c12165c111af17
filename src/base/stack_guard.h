// A safety net under the nesting limits: recursive passes stop with an
// error instead of overflowing a thread stack that is smaller than the
// limits were sized for (the limits fit comfortably in 1 MiB; some
// platforms give threads 128 KiB).
#ifndef PROMSPLIT_BASE_STACK_GUARD_H_
#define PROMSPLIT_BASE_STACK_GUARD_H_

#include <cstddef>
#include <cstdint>

namespace promsplit {

// Stack kept free for the work done between two checks (leaf calls into
// the regexp engine, the allocator, formatting); half of a smaller stack.
inline constexpr size_t kStackReserve = 128 * 1024;

inline constexpr const char* kStackExhaustedMessage =
    "query is nested too deeply for the stack of the calling thread";

// Where a thread's stack ends, less the reserve. Asking the system is far
// dearer than a call, so a thread finds its guard once and keeps it.
class StackGuard {
 public:
  using Limit = uintptr_t;

  // A guard that never trips (for a stack whose end is unknown).
  StackGuard() = default;

  // The guard of the calling thread's stack.
  static StackGuard ForThisThread();

  // True when the calling thread is within kStackReserve of its stack's
  // end. Asked at every level of every recursive pass, so it is a load and
  // a compare.
  bool Exhausted() const {
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < limit_;
  }

 private:
  explicit StackGuard(uintptr_t limit) : limit_(limit) {}

  uintptr_t limit_ = 0;  // lowest usable address plus the reserve
};

}  // namespace promsplit

#endif  // PROMSPLIT_BASE_STACK_GUARD_H_
