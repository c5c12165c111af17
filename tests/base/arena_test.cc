#include "base/arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace promsplit {
namespace {

bool Aligned(const void* p, size_t align) {
  return reinterpret_cast<uintptr_t>(p) % align == 0;
}

TEST(Arena, EveryAllocationIsAlignedAcrossBlocks) {
  Arena arena(256);
  for (size_t align : {1, 2, 4, 8, 16, 64}) {
    for (int i = 0; i < 100; ++i) {
      arena.AllocateBytes(static_cast<size_t>(i % 7));  // leave the pointer odd
      void* p = arena.Allocate(static_cast<size_t>(i * 3 + 1), align);
      EXPECT_TRUE(Aligned(p, align)) << "align " << align << ", allocation " << i;
    }
  }
  EXPECT_TRUE(Aligned(arena.New<double>(1.5), alignof(double)));
  EXPECT_TRUE(Aligned(arena.New<std::max_align_t>(), alignof(std::max_align_t)));
}

// Allocations never overlap, however they are split into blocks, also one
// far larger than a block.
TEST(Arena, GrowsWithoutOverlap) {
  Arena arena(128);
  struct Piece {
    char* p;
    size_t n;
    char fill;
  };
  std::vector<Piece> pieces;
  for (size_t i = 0; i < 300; ++i) {
    size_t n = i == 150 ? 100000 : i % 50 + 1;
    char* p = arena.AllocateBytes(n);
    std::memset(p, static_cast<int>(i % 251), n);
    pieces.push_back({p, n, static_cast<char>(i % 251)});
  }
  for (const Piece& piece : pieces) {
    for (size_t k = 0; k < piece.n; ++k) ASSERT_EQ(piece.p[k], piece.fill);
  }
  EXPECT_GE(arena.BytesUsed(), size_t{100000});
  EXPECT_EQ(arena.Copy("abc"), "abc");
  EXPECT_TRUE(arena.Copy("").empty());
}

// An allocation whose alignment needs padding fits only if the padding fits
// too: otherwise it would run past its block (which ASan reports).
TEST(Arena, AnAllocationFitsWithItsPadding) {
  Arena arena(64);
  arena.AllocateBytes(1);
  std::memset(arena.Allocate(63, 8), 1, 63);
}

// Each block is as large as all before it, so a call that takes a megabyte
// in small pieces asks the system for a few blocks, not thousands.
TEST(Arena, BlocksDouble) {
  Arena arena(1024);
  for (int i = 0; i < 10000; ++i) arena.AllocateBytes(100);
  EXPECT_GE(arena.BytesUsed(), size_t{1000000});
  EXPECT_LE(arena.Blocks(), 12u);  // 1 KiB doubled to 1 MB: 2^10 more
}

// A call's arena is reset after every call: the first block, of the size
// the arena was made with, stays for the next call, so that a stream of
// small calls allocates nothing; everything else is freed.
TEST(Arena, ResetKeepsTheFirstBlockOnly) {
  Arena arena(4096);
  void* first = arena.AllocateBytes(16);
  for (int i = 0; i < 100; ++i) arena.AllocateBytes(1000);  // many more blocks
  EXPECT_GT(arena.BytesUsed(), size_t{100000});
  arena.Reset();
  EXPECT_EQ(arena.BytesUsed(), 0u);
  EXPECT_EQ(arena.AllocateBytes(16), first);
  arena.Reset();
  EXPECT_EQ(arena.AllocateBytes(16), first);
}

}  // namespace
}  // namespace promsplit
