// Where deferred checks are placed: by the innermost construct that holds
// them, a check keeping the first place it is given.
#include "query/tree/origins.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace promsplit {
namespace {

std::optional<SourceSpan> PlaceOf(const Origins& o, size_t i) {
  SourceSpan s;
  if (!o.FindCheckPlace(i, &s)) return std::nullopt;
  return s;
}

TEST(Origins, ChecksTakeTheInnermostPlace) {
  Origins o;
  o.Reset("0123456789");
  // An outer operand over [0, 9) holds checks 0 to 3: check 1 lies in an
  // inner operand [2, 4), checks 2 and 3 in a filter [5, 7); check 0 is
  // the outer operand's own, told before the inner ones were placed.
  o.PlaceChecks(1, 2, {2, 4});
  o.PlaceChecks(2, 4, {5, 7});
  EXPECT_FALSE(PlaceOf(o, 0));
  o.PlaceChecks(0, 4, {0, 9});
  std::vector<SourceSpan> want = {{0, 9}, {2, 4}, {5, 7}, {5, 7}};
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(PlaceOf(o, i), want[i]) << i;
  // A later operand places only what it holds.
  o.PlaceChecks(4, 4, {9, 10});
  o.PlaceChecks(4, 5, {9, 10});
  EXPECT_EQ(PlaceOf(o, 4), (SourceSpan{9, 10}));
  EXPECT_FALSE(PlaceOf(o, 5));
  // A new query forgets them all.
  o.Reset("x");
  EXPECT_FALSE(PlaceOf(o, 0));
  o.PlaceChecks(0, 1, {0, 1});
  EXPECT_EQ(PlaceOf(o, 0), (SourceSpan{0, 1}));
}

}  // namespace
}  // namespace promsplit
