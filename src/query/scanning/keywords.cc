#include "query/scanning/keywords.h"

#include <array>

namespace promsplit {
namespace {

using internal::kKeywords;

constexpr size_t kLongest = internal::kLongestKeyword;

// Every identifier token is looked up, so the table is open addressing by a
// hash of the length and three bytes, filled at compile time: most tokens
// that are no keyword end at the first probe on an empty slot or a length
// that differs.
constexpr size_t kSlots = 256;

constexpr size_t Hash(size_t n, char first, char second, char last) {
  return (n * 131 + static_cast<unsigned char>(first) * 31 +
          static_cast<unsigned char>(second) * 7 + static_cast<unsigned char>(last)) %
         kSlots;
}

struct Table {
  int16_t slot[kSlots] = {};
  constexpr Table() {
    for (size_t i = 0; i < kSlots; ++i) slot[i] = -1;
    for (size_t k = 0; k < kKeywords.size(); ++k) {
      std::string_view w = kKeywords[k].name;
      size_t h = Hash(w.size(), w[0], w[1], w.back());
      while (slot[h] >= 0) h = (h + 1) % kSlots;
      slot[h] = static_cast<int16_t>(k);
    }
  }
};
constexpr Table kTable;

}  // namespace

namespace internal {

static_assert(kKeywords.size() + 1 <= 127, "rows plus one are told by an int8_t");
constexpr std::array<std::array<int8_t, 256>, kLongest + 1> kKeywordByLengthAndFirst = [] {
  std::array<std::array<int8_t, 256>, kLongest + 1> by{};
  for (auto& row : by) row.fill(kNoKeyword);
  for (size_t k = 0; k < kKeywords.size(); ++k) {
    std::string_view name = kKeywords[k].name;
    for (char first : {name[0], static_cast<char>(name[0] - 'a' + 'A')}) {
      int8_t& slot = by[name.size()][static_cast<unsigned char>(first)];
      slot = slot == kNoKeyword ? static_cast<int8_t>(k + 1) : kSeveralKeywords;
    }
  }
  return by;
}();

constexpr std::array<KeywordSpelling, kKeywords.size()> kSpellings = [] {
  std::array<KeywordSpelling, kKeywords.size()> spellings{};
  for (size_t k = 0; k < kKeywords.size(); ++k) {
    std::string_view name = kKeywords[k].name;
    for (size_t i = 0; i < name.size(); ++i) {
      spellings[k].lower[i] = name[i];
      spellings[k].fold[i] = name[i] >= 'a' && name[i] <= 'z' ? 0x20 : 0;
    }
  }
  return spellings;
}();
const KeywordSpelling* const kKeywordSpellings = kSpellings.data();

// Every name starts with a lower-case letter, is no longer than the
// longest, and is lower case: what the tables above take for granted.
static_assert([] {
  for (const Keyword& k : kKeywords) {
    if (k.name.size() < 2 || k.name.size() > kLongest || k.name[0] < 'a' || k.name[0] > 'z') {
      return false;
    }
    for (char c : k.name) {
      if (c >= 'A' && c <= 'Z') return false;
    }
  }
  return true;
}());

const Keyword* FindKeyword(std::string_view token) {
  size_t n = token.size();
  size_t h = Hash(n, ToLowerAscii(token[0]), ToLowerAscii(token[1]), ToLowerAscii(token[n - 1]));
  for (;; h = (h + 1) % kSlots) {
    int16_t k = kTable.slot[h];
    if (k < 0) return nullptr;
    const Keyword& kw = kKeywords[static_cast<size_t>(k)];
    if (kw.name.size() == n && SameSpelling(token, kSpellings[static_cast<size_t>(k)])) return &kw;
  }
}

}  // namespace internal
}  // namespace promsplit
