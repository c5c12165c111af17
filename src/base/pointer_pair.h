// Two pointers in 12 bytes, so that a node holding two children and a
// 4-byte header takes 16 bytes on 64-bit hosts instead of 24: a chain of
// half a million binary operations is that many nodes.
//
// The user-space addresses of the 64-bit hosts we build for fit in 48
// bits, so each pointer is kept as its low six bytes, the first in bytes
// 0-5 and the second in bytes 6-11; each is read with one unaligned 8-byte
// load and a mask or a shift. The arena refuses a block it could not
// reference this way (BlockFitsPackedAddresses), and a setter handed an
// address that does not fit stops the process rather than keep a wrong
// one. On 32-bit hosts (the WebAssembly build) two plain pointers already
// take 8 bytes.
#ifndef PROMSPLIT_BASE_POINTER_PAIR_H_
#define PROMSPLIT_BASE_POINTER_PAIR_H_

#include <bit>
#include <cstdint>
#include <cstring>

#include "base/format.h"

#if UINTPTR_MAX == UINT64_MAX && defined(__BYTE_ORDER__) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define PROMSPLIT_PACKED_POINTERS 1
#else
#define PROMSPLIT_PACKED_POINTERS 0
#endif

namespace promsplit {

inline constexpr int kPackedAddressBits = 48;

// Whether every address of a block that ends (exclusive) at end can be
// kept packed.
inline bool BlockFitsPackedAddresses(uintptr_t end) {
#if PROMSPLIT_PACKED_POINTERS
  return end <= (uintptr_t{1} << kPackedAddressBits);
#else
  (void)end;
  return true;
#endif
}

#if PROMSPLIT_PACKED_POINTERS

class alignas(4) PointerPair {
 public:
  void* first() const { return reinterpret_cast<void*>(Load(0) & kMask); }
  void* second() const { return reinterpret_cast<void*>(Load(4) >> 16); }

  // Stores of the address's parts, without reading the neighbour's bytes.
  void set_first(void* p) {
    uint64_t v = Checked(p);
    Put<uint32_t>(0, static_cast<uint32_t>(v));
    Put<uint16_t>(4, static_cast<uint16_t>(v >> 32));
  }
  void set_second(void* p) {
    uint64_t v = Checked(p);
    Put<uint16_t>(6, static_cast<uint16_t>(v));
    Put<uint32_t>(8, static_cast<uint32_t>(v >> 16));
  }

 private:
  static constexpr uint64_t kMask = (uint64_t{1} << kPackedAddressBits) - 1;
  static_assert(std::endian::native == std::endian::little);

  uint64_t Load(int at) const {
    uint64_t v;
    std::memcpy(&v, bytes_ + at, sizeof v);
    return v;
  }
  template <class T>
  void Put(int at, T v) {
    std::memcpy(bytes_ + at, &v, sizeof v);
  }
  static uint64_t Checked(void* p) {
    auto v = reinterpret_cast<uintptr_t>(p);
    if (v > kMask) [[unlikely]] {
      Fatal("an address beyond 48 bits kept in a pointer pair");
    }
    return v;
  }

  unsigned char bytes_[12] = {};
};
static_assert(sizeof(PointerPair) == 12 && alignof(PointerPair) == 4);

#else

class PointerPair {
 public:
  void* first() const { return first_; }
  void* second() const { return second_; }
  void set_first(void* p) { first_ = p; }
  void set_second(void* p) { second_ = p; }

 private:
  void* first_ = nullptr;
  void* second_ = nullptr;
};

#endif

}  // namespace promsplit

#endif  // PROMSPLIT_BASE_POINTER_PAIR_H_
