#include "query/thread_state.h"

#include <memory>

#include "query/stack_guard.h"

namespace promsplit {

ThreadState::ThreadState() : stackLimit(internal::StackLimit()) {}

ThreadState::~ThreadState() {
  internal::threadState = nullptr;
}

namespace {

template <class T>
void Shrink(T& buf, size_t keep) {
  buf.clear();
  if (buf.capacity() > keep) T().swap(buf);
}

}  // namespace

void ThreadState::Trim() {
  arena.Reset();
  Shrink(doc, 1 << 20);
  Shrink(rootCode, 1 << 20);
  Shrink(escapedCode, 1 << 20);
  Shrink(scratch, 1 << 16);
  Shrink(regexp, 1 << 16);
  Shrink(stack, 1 << 16);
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
