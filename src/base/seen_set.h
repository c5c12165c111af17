// Which keys have been seen already: the rule behind keeping the first of
// repeated names, labels and filters. Most such lists hold one to three
// entries, where a scan beats hashing; past kLinear keys a hash set takes
// over, so a list of thousands stays linear.
#ifndef PROMSPLIT_BASE_SEEN_SET_H_
#define PROMSPLIT_BASE_SEEN_SET_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <unordered_set>

#include "base/scratch_stack.h"

namespace promsplit {

template <class Key, class Hash = std::hash<Key>, class Eq = std::equal_to<Key>>
class SeenSet {
 public:
  static constexpr size_t kLinear = 8;

  // Remembers key; true when no equal key was seen before. What key
  // refers to must outlive the set.
  bool Insert(const Key& key) {
    if (few_.size() < kLinear) {
      for (size_t i = 0; i < few_.size(); ++i) {
        if (Eq()(few_[i], key)) return false;
      }
      few_.push(key);
      return true;
    }
    if (!many_) {
      many_.emplace();
      for (size_t i = 0; i < few_.size(); ++i) many_->insert(few_[i]);
    }
    return many_->insert(key).second;
  }

 private:
  ScratchStack<Key, kLinear> few_;
  std::optional<std::unordered_set<Key, Hash, Eq>> many_;  // made past kLinear keys
};

}  // namespace promsplit

#endif  // PROMSPLIT_BASE_SEEN_SET_H_
