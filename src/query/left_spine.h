// Chains of binary operations grow down their left operands: a + b + c is
// ((a + b) + c), and a chain of thousands of terms is thousands deep. Every
// pass walks such a left spine with a loop over this stack instead of
// recursing, so its depth never reaches the call stack.
#ifndef PROMSPLIT_QUERY_LEFT_SPINE_H_
#define PROMSPLIT_QUERY_LEFT_SPINE_H_

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <vector>

#include "query/thread_state.h"

namespace promsplit {

// A frame on a per-thread byte stack: spines met in right operands push
// above it and pop back before this one is used again.
template <class T>
class LeftSpine {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  LeftSpine() : bytes_(ThisThread().spines), base_(bytes_.size()) {}
  ~LeftSpine() { bytes_.resize(base_); }
  LeftSpine(const LeftSpine&) = delete;
  LeftSpine& operator=(const LeftSpine&) = delete;

  void push(const T& v) {
    size_t at = bytes_.size();
    bytes_.resize(at + sizeof(T));
    std::memcpy(bytes_.data() + at, &v, sizeof(T));
  }
  size_t size() const { return (bytes_.size() - base_) / sizeof(T); }
  T operator[](size_t i) const {
    T v;
    std::memcpy(&v, bytes_.data() + base_ + i * sizeof(T), sizeof(T));
    return v;
  }

 private:
  std::vector<unsigned char>& bytes_;
  size_t base_;
};

}  // namespace promsplit

#endif  // PROMSPLIT_QUERY_LEFT_SPINE_H_
