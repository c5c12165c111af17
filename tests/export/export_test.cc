#include <gtest/gtest.h>

#include <cstring>

#include "promsplit.h"

namespace {

TEST(Export, NullQueryIsTheEmptyQuery) {
  SplitBinaryOpResult r = SplitBinaryOp(nullptr);
  ASSERT_NE(r.r0, nullptr);
  ASSERT_NE(r.r1, nullptr);
  EXPECT_STREQ(r.r0, "");
  EXPECT_GT(std::strlen(r.r1), 0u);
  FreeString(r.r0);
  FreeString(r.r1);
  FreeString(nullptr);
}

}  // namespace
