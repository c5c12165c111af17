#include "query/tree/shared_selectors.h"

namespace promsplit {

MetricExpr* SharedSelectors::Shared(Arena& arena, std::string_view name, bool plain) {
  if (slots_ == nullptr) slots_ = arena.NewArray<MetricExpr*>(kSlots);
  // FNV-1a: names of one chain differ in few bytes, often the last.
  uint32_t h = 2166136261u;
  for (char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  MetricExpr*& slot = slots_[(h ^ (h >> 16)) & (kSlots - 1)];
  if (slot == nullptr || !slot->IsNameOnly(name)) slot = New(arena, name, plain);
  return slot;
}

}  // namespace promsplit
