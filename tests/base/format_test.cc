/*
 * Checks Sprintf's verbs, and checks that Errorf returns a failing Status whose message is
 * formatted from the given arguments.
 */
#include "base/format.h"

#include <gtest/gtest.h>

namespace promsplit {
namespace {

TEST(Format, Verbs) {
  // %q wraps its argument in double quotes and escapes the quote inside it, %c writes one
  // character, and %% writes a single percent sign.
  EXPECT_EQ(Sprintf("a %s b %q c %d d %c e %%", {"x y", "q\"", 42, '`'}),
            "a x y b \"q\\\"\" c 42 d ` e %");
  EXPECT_EQ(Sprintf("invalid number of args for %q; got %d; want %d", {"f", int64_t{-3}, 2}),
            "invalid number of args for \"f\"; got -3; want 2");
}

TEST(Format, ErrorfCopiesIntoArena) {
  Arena arena;
  Status st = Errorf(arena, "cannot parse %q: %s", {"x", "inner"});
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.message(), "cannot parse \"x\": inner");
}

}  // namespace
}  // namespace promsplit
