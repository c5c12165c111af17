#include "query/scanning/keywords.h"

#include <array>

namespace promsplit {
namespace {

using W = Word;
using B = BinaryOp;

constexpr std::array<Keyword, 35 + 7 + 13> kKeywords = {{
    {"any", W::kAggregate, B::kAdd},
    {"avg", W::kAggregate, B::kAdd},
    {"bottomk", W::kAggregate, B::kAdd},
    {"bottomk_avg", W::kAggregate, B::kAdd},
    {"bottomk_max", W::kAggregate, B::kAdd},
    {"bottomk_median", W::kAggregate, B::kAdd},
    {"bottomk_last", W::kAggregate, B::kAdd},
    {"bottomk_min", W::kAggregate, B::kAdd},
    {"count", W::kAggregate, B::kAdd},
    {"count_values", W::kAggregate, B::kAdd},
    {"distinct", W::kAggregate, B::kAdd},
    {"geomean", W::kAggregate, B::kAdd},
    {"group", W::kAggregate, B::kAdd},
    {"histogram", W::kAggregate, B::kAdd},
    {"limitk", W::kAggregate, B::kAdd},
    {"mad", W::kAggregate, B::kAdd},
    {"max", W::kAggregate, B::kAdd},
    {"median", W::kAggregate, B::kAdd},
    {"min", W::kAggregate, B::kAdd},
    {"mode", W::kAggregate, B::kAdd},
    {"outliers_mad", W::kAggregate, B::kAdd},
    {"outliersk", W::kAggregate, B::kAdd},
    {"quantile", W::kAggregate, B::kAdd},
    {"quantiles", W::kAggregate, B::kAdd},
    {"stddev", W::kAggregate, B::kAdd},
    {"stdvar", W::kAggregate, B::kAdd},
    {"sum", W::kAggregate, B::kAdd},
    {"sum2", W::kAggregate, B::kAdd},
    {"topk", W::kAggregate, B::kAdd},
    {"topk_avg", W::kAggregate, B::kAdd},
    {"topk_max", W::kAggregate, B::kAdd},
    {"topk_median", W::kAggregate, B::kAdd},
    {"topk_last", W::kAggregate, B::kAdd},
    {"topk_min", W::kAggregate, B::kAdd},
    {"zscore", W::kAggregate, B::kAdd},
    {"and", W::kOperator, B::kAnd},
    {"or", W::kOperator, B::kOr},
    {"unless", W::kOperator, B::kUnless},
    {"atan2", W::kOperator, B::kAtan2},
    {"if", W::kOperator, B::kIf},
    {"ifnot", W::kOperator, B::kIfnot},
    {"default", W::kOperator, B::kDefault},
    {"with", W::kWith, B::kAdd},
    {"offset", W::kOffset, B::kAdd},
    {"bool", W::kBool, B::kAdd},
    {"by", W::kBy, B::kAdd},
    {"without", W::kWithout, B::kAdd},
    {"on", W::kOn, B::kAdd},
    {"ignoring", W::kIgnoring, B::kAdd},
    {"group_left", W::kGroupLeft, B::kAdd},
    {"group_right", W::kGroupRight, B::kAdd},
    {"limit", W::kLimit, B::kAdd},
    {"keep_metric_names", W::kKeepMetricNames, B::kAdd},
    {"inf", W::kInf, B::kAdd},
    {"nan", W::kNan, B::kAdd},
}};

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

static_assert(kKeywords.size() <= 127, "rows are told by an int8_t");
constexpr std::array<std::array<int8_t, 256>, kLongest + 1> kKeywordByLengthAndFirst = [] {
  std::array<std::array<int8_t, 256>, kLongest + 1> by{};
  for (auto& row : by) row.fill(kNoKeyword);
  for (size_t k = 0; k < kKeywords.size(); ++k) {
    std::string_view name = kKeywords[k].name;
    for (char first : {name[0], static_cast<char>(name[0] - 'a' + 'A')}) {
      int8_t& slot = by[name.size()][static_cast<unsigned char>(first)];
      slot = slot == kNoKeyword ? static_cast<int8_t>(k) : kSeveralKeywords;
    }
  }
  return by;
}();
const Keyword* const kKeywordRows = kKeywords.data();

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
