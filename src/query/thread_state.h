// Per-thread scratch space, reused from call to call so that a steady
// stream of queries allocates almost nothing.
//
// The library is often loaded with dlopen (by script bindings), where an
// ordinary thread_local costs a call to __tls_get_addr on every access. So
// one pointer is kept in the initial-exec TLS model (a single register-
// relative load; its 8 bytes fit any loader's reserve) and everything else
// hangs off it.
#ifndef PROMSPLIT_QUERY_THREAD_STATE_H_
#define PROMSPLIT_QUERY_THREAD_STATE_H_

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "query/arena.h"

namespace promsplit {

struct BinaryOpExpr;

// One operation on the right edge of the operator chain that the parser is
// building, with the highest priority from the chain's root down to it.
struct SpineEntry {
  BinaryOpExpr* node;
  int maxPriority;
};

// Bytes used as a stack: growth is rare, pushes and pops are inline.
class ByteStack {
 public:
  ByteStack() = default;
  ~ByteStack() { std::free(data_); }
  ByteStack(const ByteStack&) = delete;
  ByteStack& operator=(const ByteStack&) = delete;

  size_t size() const { return size_; }
  size_t capacity() const { return cap_; }
  unsigned char* data() { return data_; }
  const unsigned char* data() const { return data_; }
  void push(const void* p, size_t n) {
    if (cap_ - size_ < n) Grow(n);
    std::memcpy(data_ + size_, p, n);
    size_ += n;
  }
  void truncate(size_t n) { size_ = n; }
  void clear() { size_ = 0; }
  void release() {
    std::free(data_);
    data_ = nullptr;
    size_ = cap_ = 0;
  }

 private:
  void Grow(size_t n);

  unsigned char* data_ = nullptr;
  size_t size_ = 0;
  size_t cap_ = 0;
};

struct ThreadState {
  ThreadState();
  ~ThreadState();

  Arena arena{64 * 1024};         // the nodes of the current call
  std::string doc;                // the document being written
  std::string rootCode;           // the canonical text of the whole query
  std::string escapedCode;        // rootCode escaped for the document
  std::string scratch;            // message formatting
  std::string regexp;             // anchored pattern text
  ByteStack stack;                // ScratchStack frames
  std::vector<SpineEntry> spine;  // the parser's chains, innermost last
  uintptr_t stackLimit = 0;       // see StackExhausted

  // Drops what one large call grew, keeps what a typical call needs.
  void Trim();
};

namespace internal {
ThreadState* CreateThreadState();
extern thread_local ThreadState* threadState __attribute__((tls_model("initial-exec")));
}  // namespace internal

inline ThreadState& ThisThread() {
  ThreadState* s = internal::threadState;
  if (__builtin_expect(s == nullptr, 0)) s = internal::CreateThreadState();
  return *s;
}

}  // namespace promsplit

#endif  // PROMSPLIT_QUERY_THREAD_STATE_H_
