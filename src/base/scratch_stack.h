// A stack for loops that would otherwise recurse.
//
// Chains of binary operations grow down their left operands: a + b + c is
// ((a + b) + c), and a chain of thousands of terms is thousands deep. Every
// pass walks such chains with a loop over a ScratchStack instead of
// recursing, so their length never reaches the call stack.
#ifndef PROMSPLIT_BASE_SCRATCH_STACK_H_
#define PROMSPLIT_BASE_SCRATCH_STACK_H_

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace promsplit {

// The first kInline elements live in the object itself, so the short
// chains of real queries never allocate; a longer chain moves to the heap.
template <class T, size_t kInline = 8>
class ScratchStack {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  // The inline elements are left unset: only those pushed are ever read.
  ScratchStack() {}
  ~ScratchStack() {
    if (data_ != inline_) std::free(data_);
  }
  ScratchStack(const ScratchStack&) = delete;
  ScratchStack& operator=(const ScratchStack&) = delete;

  void push(const T& v) {
    if (size_ == cap_) Grow();
    data_[size_++] = v;
  }
  T pop() { return data_[--size_]; }
  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  T back() const { return data_[size_ - 1]; }
  T operator[](size_t i) const { return data_[i]; }
  const T* data() const { return data_; }
  // Drops the elements from n on (n <= size()).
  void truncate(size_t n) { size_ = n; }

 private:
  [[gnu::noinline]] void Grow() {
    size_t cap = cap_ * 2;
    // Past the inline elements, realloc: a large block grows in place (by
    // remapping its pages), so its old and new copies are never both held.
    void* p =
        data_ == inline_ ? std::malloc(cap * sizeof(T)) : std::realloc(data_, cap * sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    if (data_ == inline_) std::memcpy(p, data_, size_ * sizeof(T));
    data_ = static_cast<T*>(p);
    cap_ = cap;
  }

  T* data_ = inline_;
  size_t size_ = 0;
  size_t cap_ = kInline;
  union {
    T inline_[kInline];
  };
};

// The left operands of a chain of binary operations, outermost first.
template <class T>
using LeftSpine = ScratchStack<T>;

}  // namespace promsplit

#endif  // PROMSPLIT_BASE_SCRATCH_STACK_H_
