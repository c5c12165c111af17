#include "base/unicode.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace promsplit {
namespace {

#include "base/unicode_tables.inc"

// The binary search relies on this order, and merged ranges keep the table minimal.
constexpr bool RangesSortedAndMerged() {
  for (std::size_t i = 0; i < std::size(kPrintRanges); ++i) {
    if (kPrintRanges[i].first > kPrintRanges[i].last) return false;
    if (i > 0 && kPrintRanges[i].first <= kPrintRanges[i - 1].last + 1) return false;
  }
  return std::size(kPrintRanges) > 0 && kPrintRanges[std::size(kPrintRanges) - 1].last <= 0x10FFFF;
}
static_assert(RangesSortedAndMerged());

// The ASCII fast path below must agree with the table.
static_assert(kPrintRanges[0].first == 0x20 && kPrintRanges[0].last == 0x7E);
static_assert(kPrintRanges[1].first >= 0x80);

}  // namespace

bool IsPrint(char32_t r) {
  if (r < 0x80) return r >= 0x20 && r < 0x7F;
  // The first range whose end is at or past r is the only one that can hold it.
  const auto* it =
      std::lower_bound(std::begin(kPrintRanges), std::end(kPrintRanges), r,
                       [](const PrintRange& range, char32_t c) { return range.last < c; });
  return it != std::end(kPrintRanges) && it->first <= r;
}

}  // namespace promsplit
