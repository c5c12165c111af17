// A stack for loops that would otherwise recurse.
//
// Chains of binary operations grow down their left operands: a + b + c is
// ((a + b) + c), and a chain of thousands of terms is thousands deep. Every
// pass walks such chains with a loop over a ScratchStack instead of
// recursing, so their length never reaches the call stack.
#ifndef PROMSPLIT_QUERY_SCRATCH_STACK_H_
#define PROMSPLIT_QUERY_SCRATCH_STACK_H_

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "query/thread_state.h"

namespace promsplit {

// A frame on a per-thread byte stack that keeps its capacity from call to
// call: stacks opened while this one is alive push above it and pop back
// before it is used again.
template <class T>
class ScratchStack {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  ScratchStack() : bytes_(ThisThread().stack), base_(bytes_.size()) {}
  ~ScratchStack() { bytes_.truncate(base_); }
  ScratchStack(const ScratchStack&) = delete;
  ScratchStack& operator=(const ScratchStack&) = delete;

  void push(const T& v) { bytes_.push(&v, sizeof(T)); }
  T pop() {
    T v = back();
    bytes_.truncate(bytes_.size() - sizeof(T));
    return v;
  }
  bool empty() const { return bytes_.size() == base_; }
  size_t size() const { return (bytes_.size() - base_) / sizeof(T); }
  T back() const { return (*this)[size() - 1]; }
  T operator[](size_t i) const {
    T v;
    std::memcpy(&v, bytes_.data() + base_ + i * sizeof(T), sizeof(T));
    return v;
  }

 private:
  ByteStack& bytes_;
  size_t base_;
};

// The left operands of a chain of binary operations, outermost first.
template <class T>
using LeftSpine = ScratchStack<T>;

}  // namespace promsplit

#endif  // PROMSPLIT_QUERY_SCRATCH_STACK_H_
