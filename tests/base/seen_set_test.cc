#include "base/seen_set.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace promsplit {
namespace {

// Lists shorter and longer than the scan's reach, with repeats of keys
// seen before and after the hash set takes over.
TEST(SeenSet, FindsEveryRepeatWhateverTheLength) {
  for (size_t n :
       {size_t{1}, SeenSet<std::string_view>::kLinear - 1, SeenSet<std::string_view>::kLinear,
        SeenSet<std::string_view>::kLinear + 1, size_t{100}}) {
    SCOPED_TRACE(n);
    std::vector<std::string> keys;
    for (size_t i = 0; i < n; ++i) keys.push_back(std::to_string(i) + "k");
    SeenSet<std::string_view> seen;
    for (const std::string& k : keys) EXPECT_TRUE(seen.Insert(k)) << k;
    // Every key again, the first and the last among them.
    for (const std::string& k : keys) EXPECT_FALSE(seen.Insert(k)) << k;
    EXPECT_TRUE(seen.Insert("new"));
    EXPECT_FALSE(seen.Insert("new"));
  }
}

}  // namespace
}  // namespace promsplit
