// A growable byte buffer for text written a few bytes at a time (the
// renderer's canonical text, the document): an append is a compare, a copy
// and a bump, inline; growth is rare and out of line. It keeps its capacity
// when cleared, so a caller that keeps one from call to call allocates
// almost never. Its block comes from malloc, so that it can be handed to a
// C caller as it stands (Release).
#ifndef PROMSPLIT_BASE_OUT_BUFFER_H_
#define PROMSPLIT_BASE_OUT_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

namespace promsplit {

namespace internal {
// Copies n bytes, sizeof(Word) <= n <= 2 * sizeof(Word), as two words that
// overlap in the middle.
template <class Word>
inline void CopyEnds(char* dst, const char* src, size_t n) {
  Word head, tail;
  std::memcpy(&head, src, sizeof(Word));
  std::memcpy(&tail, src + n - sizeof(Word), sizeof(Word));
  std::memcpy(dst, &head, sizeof(Word));
  std::memcpy(dst + n - sizeof(Word), &tail, sizeof(Word));
}
}  // namespace internal

// Copies n bytes. Most texts appended are a few bytes long (names, values,
// operators): those are copied inline, as a call to memcpy would cost more
// than the copy.
inline void CopyBytes(char* dst, const char* src, size_t n) {
  if (n > 16) {
    std::memcpy(dst, src, n);
  } else if (n >= 8) {
    internal::CopyEnds<uint64_t>(dst, src, n);
  } else if (n >= 4) {
    internal::CopyEnds<uint32_t>(dst, src, n);
  } else {
    for (size_t i = 0; i < n; ++i) dst[i] = src[i];
  }
}

class OutBuffer {
 public:
  OutBuffer() = default;
  ~OutBuffer() { std::free(begin_); }
  OutBuffer(const OutBuffer&) = delete;
  OutBuffer& operator=(const OutBuffer&) = delete;

  void append(std::string_view s) {
    if (s.size() > static_cast<size_t>(end_ - cur_)) Grow(s.size());
    CopyBytes(cur_, s.data(), s.size());
    cur_ += s.size();
  }
  void push_back(char c) {
    if (cur_ == end_) Grow(1);
    *cur_++ = c;
  }
  OutBuffer& operator+=(std::string_view s) {
    append(s);
    return *this;
  }
  OutBuffer& operator+=(char c) {
    push_back(c);
    return *this;
  }

  // Room for n bytes more, which the caller writes at once.
  char* Extend(size_t n) {
    if (n > static_cast<size_t>(end_ - cur_)) Grow(n);
    char* p = cur_;
    cur_ += n;
    return p;
  }

  // Room for n bytes more, written by the caller through the pointer
  // returned and ended with Commit: a piece made of several parts pays
  // one test of the room, and may write a fixed-size word past what it
  // keeps (the parts of one or two bytes are stored as words, the end then
  // set where the kept bytes stop).
  char* Room(size_t n) {
    if (n > static_cast<size_t>(end_ - cur_)) Grow(n);
    return cur_;
  }
  void Commit(char* end) { cur_ = end; }

  // Room for n bytes in all, without writing them.
  void Reserve(size_t n) {
    if (n > static_cast<size_t>(end_ - begin_)) Reallocate(n);
  }
  // Makes the buffer n bytes long, growing it to exactly n bytes when it
  // is shorter; the bytes past the old size are left for the caller.
  char* Resize(size_t n) {
    if (n > static_cast<size_t>(end_ - begin_)) Reallocate(n);
    cur_ = begin_ + n;
    return begin_;
  }
  // Hands the block to the caller, who frees it with free(); the buffer is
  // left empty, with no block of its own.
  char* Release() {
    char* p = begin_;
    begin_ = cur_ = end_ = nullptr;
    return p;
  }

  size_t size() const { return static_cast<size_t>(cur_ - begin_); }
  size_t capacity() const { return static_cast<size_t>(end_ - begin_); }
  bool empty() const { return cur_ == begin_; }
  const char* data() const { return begin_; }
  std::string_view view() const { return {begin_, size()}; }
  void clear() { cur_ = begin_; }

  // Frees the buffer when it grew past keep bytes.
  void Trim(size_t keep) {
    clear();
    if (static_cast<size_t>(end_ - begin_) <= keep) return;
    std::free(begin_);
    begin_ = cur_ = end_ = nullptr;
  }

 private:
  [[gnu::noinline]] void Grow(size_t n) {
    size_t used = size();
    size_t cap = static_cast<size_t>(end_ - begin_);
    size_t want = cap < 256 ? 256 : cap * 2;
    while (want - used < n) want *= 2;
    Reallocate(want);
  }
  void Reallocate(size_t cap) {
    size_t used = size();
    void* p = begin_ == nullptr ? std::malloc(cap) : std::realloc(begin_, cap);
    if (p == nullptr) throw std::bad_alloc();
    begin_ = static_cast<char*>(p);
    cur_ = begin_ + used;
    end_ = begin_ + cap;
  }

  char* begin_ = nullptr;
  char* cur_ = nullptr;
  char* end_ = nullptr;
};

}  // namespace promsplit

#endif  // PROMSPLIT_BASE_OUT_BUFFER_H_
