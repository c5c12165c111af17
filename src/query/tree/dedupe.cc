/*
 * Drops repeated label filters or names from a span in place, keeping the first of each in its
 * original order. Both entry points call KeepFirst. A list of up to SeenSet's kLinear items
 * compares each item with those kept so far; a longer list goes through a SeenSet. The result is
 * the same storage, shortened.
 */
#include "query/tree/dedupe.h"

#include <functional>

#include "base/seen_set.h"

namespace promsplit {
namespace {

struct LabelFilterHash {
  size_t operator()(const LabelFilter& lf) const {
    // The two flags fill the low two bits, so filters that differ only in a flag hash differently.
    size_t h =
        std::hash<std::string_view>{}(lf.Label()) * 31 + std::hash<std::string_view>{}(lf.Value());
    return h * 4 + (lf.IsNegative ? 2 : 0) + (lf.IsRegexp ? 1 : 0);
  }
};

struct LabelFilterEq {
  bool operator()(const LabelFilter& a, const LabelFilter& b) const { return a.Same(b); }
};

template <class T, class Hash = std::hash<T>, class Eq = std::equal_to<T>>
Span<T> KeepFirst(Span<T> items) {
  // One item repeats nothing; most lists are that short.
  if (items.size < 2) return items;
  // n counts the kept items, which are compacted into items[0, n).
  size_t n = 0;
  if (items.size <= SeenSet<T, Hash, Eq>::kLinear) {
    // The items kept so far are the ones seen.
    for (size_t i = 0; i < items.size; ++i) {
      size_t j = 0;
      while (j < n && !Eq()(items[j], items[i])) ++j;
      if (j < n) continue;
      // For [a, b, a, c], the second a matches kept index 0 and is skipped, c moves into slot 2,
      // and the result has size 3.
      if (n != i) items[n] = items[i];
      ++n;
    }
    return {items.data, n};
  }
  // An item is kept only when Insert reports it new.
  SeenSet<T, Hash, Eq> seen;
  for (size_t i = 0; i < items.size; ++i) {
    if (seen.Insert(items[i])) items[n++] = items[i];
  }
  return {items.data, n};
}

}  // namespace

Span<LabelFilter> removeDuplicateLabelFilters(Span<LabelFilter> lfs) {
  return KeepFirst<LabelFilter, LabelFilterHash, LabelFilterEq>(lfs);
}

Span<std::string_view> removeDuplicateNames(Span<std::string_view> names) {
  return KeepFirst(names);
}

}  // namespace promsplit
