/*
 * Sets up and trims each thread's scratch state. CreateThreadState builds it on first use and
 * publishes it through the fast pointer, the constructor records the stack limit, and the
 * destructor clears that pointer. Trim empties buffers and frees the ones that outgrew their
 * limits.
 */
#include "query/thread_state.h"

#include <memory>
#include <new>

#include "query/stack_guard.h"

namespace promsplit {

ThreadState::ThreadState() : stackLimit(internal::StackLimit()) {}

ThreadState::~ThreadState() {
  // Keeps the pointer from dangling once the owner frees the state at thread exit.
  internal::threadState = nullptr;
}

namespace {

template <class T>
void Shrink(T& buf, size_t keep) {
  buf.clear();
  // Swapping with an empty buffer frees storage that clear alone would keep.
  if (buf.capacity() > keep) T().swap(buf);
}

}  // namespace

void ByteStack::Grow(size_t n) {
  // Doubles until n fits: cap 4096, size 4000, n 200 gives 8192.
  size_t cap = cap_ ? cap_ * 2 : 4096;
  while (cap - size_ < n) cap *= 2;
  void* p = std::realloc(data_, cap);
  if (p == nullptr) throw std::bad_alloc();
  data_ = static_cast<unsigned char*>(p);
  cap_ = cap;
}

void ThreadState::Trim() {
  arena.Reset();
  Shrink(doc, 1 << 20);
  Shrink(rootCode, 1 << 20);
  Shrink(escapedCode, 1 << 20);
  Shrink(scratch, 1 << 16);
  Shrink(regexp, 1 << 16);
  stack.clear();
  if (stack.capacity() > (1 << 16)) stack.release();
  Shrink(spine, 1 << 12);
}

namespace internal {

thread_local ThreadState* threadState = nullptr;

ThreadState* CreateThreadState() {
  // The owner frees the state when the thread ends.
  thread_local std::unique_ptr<ThreadState> owner = std::make_unique<ThreadState>();
  threadState = owner.get();
  return threadState;
}

}  // namespace internal
}  // namespace promsplit
