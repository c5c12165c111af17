#include "base/pointer_pair.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "query/tree/ast.h"

namespace promsplit {
namespace {

// Addresses the pair must give back as they were set, whichever half of a
// packed pointer carries the bits: real ones, the highest user-space
// addresses, and values with only the high or only the low half set.
std::vector<void*> Addresses() {
  static int local;
  static auto heap = std::make_unique<int>(0);
  std::vector<void*> out = {nullptr, &local, heap.get()};
  for (uint64_t v : {uint64_t{0x7fff'ffff'f000}, uint64_t{0xffff'ffff'ffff},
                     uint64_t{0x1'0000'0001}, uint64_t{0xffff'0000'0000}, uint64_t{0xffff'ffff}}) {
    if (v <= UINTPTR_MAX) out.push_back(reinterpret_cast<void*>(static_cast<uintptr_t>(v)));
  }
  return out;
}

// Each pointer reads back as set, and setting one never disturbs the
// other, in either order.
TEST(PointerPair, KeepsBothPointersApart) {
  for (void* a : Addresses()) {
    for (void* b : Addresses()) {
      PointerPair p;
      EXPECT_EQ(p.first(), nullptr);
      EXPECT_EQ(p.second(), nullptr);
      p.set_first(a);
      p.set_second(b);
      EXPECT_EQ(p.first(), a);
      EXPECT_EQ(p.second(), b);
      p.set_second(a);
      p.set_first(b);
      EXPECT_EQ(p.first(), b);
      EXPECT_EQ(p.second(), a);
    }
  }
}

#if PROMSPLIT_PACKED_POINTERS
// An address that a packed pointer cannot hold is never cut short: the
// setter stops the process, and the arena refuses a block that reaches it.
TEST(PointerPair, RefusesAnAddressItCannotHold) {
  void* beyond = reinterpret_cast<void*>(uintptr_t{1} << kPackedAddressBits);
  EXPECT_DEATH(PointerPair().set_first(beyond), "beyond 48 bits");
  EXPECT_DEATH(PointerPair().set_second(beyond), "beyond 48 bits");

  EXPECT_TRUE(BlockFitsPackedAddresses(uintptr_t{1} << kPackedAddressBits));
  EXPECT_FALSE(BlockFitsPackedAddresses((uintptr_t{1} << kPackedAddressBits) + 1));
  EXPECT_FALSE(BlockFitsPackedAddresses(UINTPTR_MAX));
}
#endif

// The operation's flags and operator share the node's first bytes with
// the kind tag, and its children the rest: writing one leaves the others.
TEST(BinaryOpExpr, KeepsItsFieldsApart) {
  auto* left = reinterpret_cast<Expr*>(static_cast<uintptr_t>(0xffff'ffff'ffffULL));
  NumberExpr right(1);
  BinaryOpExpr be;
  be.SetLeft(left);
  be.SetRight(&right);
  be.Op = BinaryOp::kPow;
  be.Bool = true;
  be.grouped = true;
  EXPECT_EQ(be.kind, ExprKind::kBinaryOp);
  EXPECT_FALSE(be.modified);
  EXPECT_EQ(be.Left(), left);
  EXPECT_EQ(be.Right(), &right);
  be.SetRight(left);
  be.SetLeft(&right);
  EXPECT_EQ(be.Op, BinaryOp::kPow);
  EXPECT_TRUE(be.Bool);
  EXPECT_TRUE(be.grouped);
  EXPECT_EQ(be.Left(), &right);
  EXPECT_EQ(be.Right(), left);
}

}  // namespace
}  // namespace promsplit
