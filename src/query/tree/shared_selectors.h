// Selectors that are nothing but a metric name, shared once a query holds
// many of them.
//
// A long chain of operations names the same few metrics again and again:
// "a+a+...+a" holds a selector every second byte, and at 16 bytes each they
// would be the larger half of its tree. Such a selector is never written
// after it is built (see ast.h), so one node may stand at every place that
// names the same metric. Sharing starts only past the first kShareAfter
// selectors of a parse, so a query of ordinary size pays one count per
// selector and nothing else.
#ifndef PROMSPLIT_QUERY_TREE_SHARED_SELECTORS_H_
#define PROMSPLIT_QUERY_TREE_SHARED_SELECTORS_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/arena.h"
#include "query/tree/ast.h"

namespace promsplit {

class SharedSelectors {
 public:
  // The selector of name alone (plain as MetricExpr::SetMetricName takes
  // it), new or one made before for the same name by this object, however
  // it was spelled. Not for a parse that tells where its nodes come from:
  // a shared node has one place.
  MetricExpr* NameOnly(Arena& arena, std::string_view name, bool plain) {
    if (made_ < kShareAfter) {
      ++made_;
      return New(arena, name, plain);
    }
    return Shared(arena, name, plain);
  }

  static constexpr uint32_t kShareAfter = 1024;

 private:
  // Direct-mapped by a hash of the name: a chain over a few names finds
  // them all; a chain over many distinct names is as large as its text
  // anyway.
  static constexpr size_t kSlots = 256;
  static_assert((kSlots & (kSlots - 1)) == 0, "the slot is taken by a mask");

  static MetricExpr* New(Arena& arena, std::string_view name, bool plain) {
    MetricExpr* me = arena.New<MetricExpr>();
    me->SetMetricName(name, plain);
    return me;
  }
  MetricExpr* Shared(Arena& arena, std::string_view name, bool plain);

  MetricExpr** slots_ = nullptr;  // in the arena, made at the first share
  uint32_t made_ = 0;
};

}  // namespace promsplit

#endif  // PROMSPLIT_QUERY_TREE_SHARED_SELECTORS_H_
