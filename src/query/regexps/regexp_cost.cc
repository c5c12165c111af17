#include "query/regexps/regexp_cost.h"

#include <cstring>

namespace promsplit {

// An escape is a backslash and the byte after it, so `\\p` is a backslash
// and a `p`. Escapes inside \Q…\E are literal to the engine and counted
// here as classes all the same: the count only has to bound the work.
regexpParseWork regexpParseCost(std::string_view pattern) {
  regexpParseWork w;
  const char* p = pattern.data();
  const char* end = p + pattern.size();
  while (p != end) {
    p = static_cast<const char*>(std::memchr(p, '\\', static_cast<size_t>(end - p)));
    if (p == nullptr || end - p < 2) break;
    if (p[1] == 'p' || p[1] == 'P') ++w.unicodeClasses;
    p += 2;
  }
  w.cost = pattern.size() * kRegexpCostPerByte + w.unicodeClasses * kRegexpUnicodeClassCost;
  return w;
}

}  // namespace promsplit
