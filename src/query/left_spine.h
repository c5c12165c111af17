// Chains of binary operations grow down their left operands: a + b + c is
// ((a + b) + c), and a chain of thousands of terms is thousands deep. Every
// pass walks such a left spine with a loop over this stack instead of
// recursing, so its depth never reaches the call stack.
#ifndef PROMSPLIT_QUERY_LEFT_SPINE_H_
#define PROMSPLIT_QUERY_LEFT_SPINE_H_

#include <cstddef>
#include <vector>

namespace promsplit {

// A stack frame in a per-thread vector: nested spines (in right operands)
// push above it and pop back before it is used again.
template <class T>
class LeftSpine {
 public:
  LeftSpine() : base_(stack().size()) {}
  ~LeftSpine() { stack().resize(base_); }
  LeftSpine(const LeftSpine&) = delete;
  LeftSpine& operator=(const LeftSpine&) = delete;

  void push(const T& v) { stack().push_back(v); }
  size_t size() const { return stack().size() - base_; }
  T& operator[](size_t i) const { return stack()[base_ + i]; }

 private:
  static std::vector<T>& stack() {
    thread_local std::vector<T> s;
    return s;
  }
  size_t base_;
};

}  // namespace promsplit

#endif  // PROMSPLIT_QUERY_LEFT_SPINE_H_
