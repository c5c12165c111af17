// A view of a sequence that lives in an arena.
#ifndef PROMSPLIT_BASE_SPAN_H_
#define PROMSPLIT_BASE_SPAN_H_

#include <cstddef>
#include <cstring>

#include "base/arena.h"
#include "base/scratch_stack.h"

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

// Collects elements and hands them out as a Span in the arena holding
// exactly those elements. They gather in a scratch stack first, inline for
// the short lists of real queries, so growing leaves nothing behind in the
// arena.
template <class T>
class SpanBuilder {
 public:
  explicit SpanBuilder(Arena& arena) : arena_(arena) {}

  void push_back(const T& v) { items_.push(v); }
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  T operator[](size_t i) const { return items_[i]; }
  const T* data() const { return items_.data(); }
  Span<T> Finish() const {
    if (items_.empty()) return {};
    T* data = static_cast<T*>(arena_.Allocate(sizeof(T) * items_.size(), alignof(T)));
    // Most lists hold one item (a call's argument, a selector's filter),
    // which a call of memcpy would copy at several times the cost.
    if (items_.size() == 1) {
      data[0] = items_[0];
    } else {
      std::memcpy(static_cast<void*>(data), items_.data(), sizeof(T) * items_.size());
    }
    return Span<T>{data, items_.size()};
  }

 private:
  Arena& arena_;
  ScratchStack<T> items_;
};

}  // namespace promsplit

#endif  // PROMSPLIT_BASE_SPAN_H_
