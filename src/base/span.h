// A view of a sequence that lives in an arena.
#ifndef PROMSPLIT_BASE_SPAN_H_
#define PROMSPLIT_BASE_SPAN_H_

#include <cstddef>

#include "base/arena.h"

namespace promsplit {

template <class T>
struct Span {
  T* data = nullptr;
  size_t size = 0;

  T* begin() const { return data; }
  T* end() const { return data + size; }
  bool empty() const { return size == 0; }
  T& operator[](size_t i) const { return data[i]; }
  T& back() const { return data[size - 1]; }
};

// Collects elements in the arena and hands them out as a Span. Growth
// doubles, so the bytes left behind are at most the final size.
template <class T>
class SpanBuilder {
 public:
  explicit SpanBuilder(Arena& arena) : arena_(arena) {}

  void push_back(const T& v) {
    if (size_ == cap_) Grow();
    data_[size_++] = v;
  }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](size_t i) { return data_[i]; }
  T& back() { return data_[size_ - 1]; }
  void pop_back() { --size_; }
  void clear() { size_ = 0; }
  Span<T> Finish() const { return Span<T>{data_, size_}; }

 private:
  void Grow() {
    // Most lists hold one element; start there.
    size_t cap = cap_ ? cap_ * 2 : 1;
    T* data = arena_.NewArray<T>(cap);
    for (size_t i = 0; i < size_; ++i) data[i] = data_[i];
    data_ = data;
    cap_ = cap;
  }

  Arena& arena_;
  T* data_ = nullptr;
  size_t size_ = 0;
  size_t cap_ = 0;
};

}  // namespace promsplit

#endif  // PROMSPLIT_BASE_SPAN_H_
