// A bump allocator. Every node of one call lives in that call's arena and is
// released as a whole; nothing allocated here has a destructor that must run.
#ifndef PROMSPLIT_BASE_ARENA_H_
#define PROMSPLIT_BASE_ARENA_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

namespace promsplit {

class Arena {
 public:
  explicit Arena(size_t first_block_size = 16 * 1024);
  ~Arena();
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  void* Allocate(size_t n, size_t align = alignof(std::max_align_t)) {
    size_t pad = (align - (reinterpret_cast<uintptr_t>(ptr_) & (align - 1))) & (align - 1);
    if (static_cast<size_t>(end_ - ptr_) < n + pad) return AllocateSlow(n, align);
    char* p = ptr_ + pad;
    ptr_ = p + n;
    return p;
  }

  template <class T, class... Args>
  T* New(Args&&... args) {
    static_assert(std::is_trivially_destructible_v<T>, "arena objects are never destroyed");
    return new (Allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
  }

  template <class T>
  T* NewArray(size_t n) {
    static_assert(std::is_trivially_destructible_v<T>, "arena objects are never destroyed");
    T* p = static_cast<T*>(Allocate(sizeof(T) * n, alignof(T)));
    for (size_t i = 0; i < n; ++i) new (p + i) T();
    return p;
  }

  char* AllocateBytes(size_t n) { return static_cast<char*>(Allocate(n, 1)); }

  std::string_view Copy(std::string_view s) {
    if (s.empty()) return {};
    char* p = AllocateBytes(s.size());
    std::memcpy(p, s.data(), s.size());
    return {p, s.size()};
  }

  // Bytes handed out since construction or the last Reset (padding included).
  size_t BytesUsed() const { return used_before_ + static_cast<size_t>(ptr_ - begin_); }

  // The blocks held, which grow logarithmically with BytesUsed().
  size_t Blocks() const;

  // Releases everything. Keeps the first block for the next use, so a
  // steady stream of small calls allocates nothing.
  void Reset();

 private:
  struct Block;
  void* AllocateSlow(size_t n, size_t align);
  void NewBlock(size_t min_size);
  // Reset's way when more than the first block is held.
  [[gnu::noinline]] void ResetBlocks();

  Block* blocks_ = nullptr;  // newest first
  char* begin_ = nullptr;
  char* ptr_ = nullptr;
  char* end_ = nullptr;
  size_t used_before_ = 0;  // bytes used in blocks other than the current one
  size_t first_block_size_;
};

}  // namespace promsplit

#endif  // PROMSPLIT_BASE_ARENA_H_
