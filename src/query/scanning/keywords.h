// The fixed vocabulary: aggregate names, modifier words, word operators and
// the other keywords, each found once per identifier token.
//
// Keywords match in any letter case. Identifier tokens hold only ASCII
// outside backslash escapes, and no keyword holds a backslash, so ASCII
// case folding decides exactly what full Unicode lower-casing would.
// Tokens are tested as scanned: an escaped identifier never matches.
#ifndef PROMSPLIT_QUERY_SCANNING_KEYWORDS_H_
#define PROMSPLIT_QUERY_SCANNING_KEYWORDS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/ascii.h"
#include "query/tree/binary_op.h"

namespace promsplit {

enum class Word : uint8_t {
  kNone,       // no keyword: what a token that spells none carries
  kAggregate,  // one of the 35 aggregate names
  kOperator,   // and, or, unless, atan2, if, ifnot, default
  kWith,
  kOffset,
  kBool,
  kBy,
  kWithout,
  kOn,
  kIgnoring,
  kGroupLeft,
  kGroupRight,
  kLimit,
  kKeepMetricNames,
  kInf,
  kNan,
};

struct Keyword {
  std::string_view name;  // lower case
  Word word;
  BinaryOp op;  // for kOperator

  bool isAggrFuncModifier() const { return word == Word::kBy || word == Word::kWithout; }
  bool isGroupModifier() const { return word == Word::kOn || word == Word::kIgnoring; }
  bool isJoinModifier() const { return word == Word::kGroupLeft || word == Word::kGroupRight; }
  bool isInfOrNaN() const { return word == Word::kInf || word == Word::kNan; }
};

// How many keywords there are: their rows are 0 to kKeywordCount - 1.
constexpr size_t kKeywordCount = 35 + 7 + 13;

namespace internal {
// The keywords by row.
inline constexpr std::array<Keyword, kKeywordCount> kKeywords = {{
    {"any", Word::kAggregate, BinaryOp::kAdd},
    {"avg", Word::kAggregate, BinaryOp::kAdd},
    {"bottomk", Word::kAggregate, BinaryOp::kAdd},
    {"bottomk_avg", Word::kAggregate, BinaryOp::kAdd},
    {"bottomk_max", Word::kAggregate, BinaryOp::kAdd},
    {"bottomk_median", Word::kAggregate, BinaryOp::kAdd},
    {"bottomk_last", Word::kAggregate, BinaryOp::kAdd},
    {"bottomk_min", Word::kAggregate, BinaryOp::kAdd},
    {"count", Word::kAggregate, BinaryOp::kAdd},
    {"count_values", Word::kAggregate, BinaryOp::kAdd},
    {"distinct", Word::kAggregate, BinaryOp::kAdd},
    {"geomean", Word::kAggregate, BinaryOp::kAdd},
    {"group", Word::kAggregate, BinaryOp::kAdd},
    {"histogram", Word::kAggregate, BinaryOp::kAdd},
    {"limitk", Word::kAggregate, BinaryOp::kAdd},
    {"mad", Word::kAggregate, BinaryOp::kAdd},
    {"max", Word::kAggregate, BinaryOp::kAdd},
    {"median", Word::kAggregate, BinaryOp::kAdd},
    {"min", Word::kAggregate, BinaryOp::kAdd},
    {"mode", Word::kAggregate, BinaryOp::kAdd},
    {"outliers_mad", Word::kAggregate, BinaryOp::kAdd},
    {"outliersk", Word::kAggregate, BinaryOp::kAdd},
    {"quantile", Word::kAggregate, BinaryOp::kAdd},
    {"quantiles", Word::kAggregate, BinaryOp::kAdd},
    {"stddev", Word::kAggregate, BinaryOp::kAdd},
    {"stdvar", Word::kAggregate, BinaryOp::kAdd},
    {"sum", Word::kAggregate, BinaryOp::kAdd},
    {"sum2", Word::kAggregate, BinaryOp::kAdd},
    {"topk", Word::kAggregate, BinaryOp::kAdd},
    {"topk_avg", Word::kAggregate, BinaryOp::kAdd},
    {"topk_max", Word::kAggregate, BinaryOp::kAdd},
    {"topk_median", Word::kAggregate, BinaryOp::kAdd},
    {"topk_last", Word::kAggregate, BinaryOp::kAdd},
    {"topk_min", Word::kAggregate, BinaryOp::kAdd},
    {"zscore", Word::kAggregate, BinaryOp::kAdd},
    {"and", Word::kOperator, BinaryOp::kAnd},
    {"or", Word::kOperator, BinaryOp::kOr},
    {"unless", Word::kOperator, BinaryOp::kUnless},
    {"atan2", Word::kOperator, BinaryOp::kAtan2},
    {"if", Word::kOperator, BinaryOp::kIf},
    {"ifnot", Word::kOperator, BinaryOp::kIfnot},
    {"default", Word::kOperator, BinaryOp::kDefault},
    {"with", Word::kWith, BinaryOp::kAdd},
    {"offset", Word::kOffset, BinaryOp::kAdd},
    {"bool", Word::kBool, BinaryOp::kAdd},
    {"by", Word::kBy, BinaryOp::kAdd},
    {"without", Word::kWithout, BinaryOp::kAdd},
    {"on", Word::kOn, BinaryOp::kAdd},
    {"ignoring", Word::kIgnoring, BinaryOp::kAdd},
    {"group_left", Word::kGroupLeft, BinaryOp::kAdd},
    {"group_right", Word::kGroupRight, BinaryOp::kAdd},
    {"limit", Word::kLimit, BinaryOp::kAdd},
    {"keep_metric_names", Word::kKeepMetricNames, BinaryOp::kAdd},
    {"inf", Word::kInf, BinaryOp::kAdd},
    {"nan", Word::kNan, BinaryOp::kAdd},
}};

constexpr size_t kLongestKeyword = 17;  // keep_metric_names
constexpr int8_t kNoKeyword = 0, kSeveralKeywords = -1;
// For a length and a first byte: the row of the one keyword so made, in
// either letter case plus one, or kNoKeyword, or kSeveralKeywords.
extern const std::array<std::array<int8_t, 256>, kLongestKeyword + 1> kKeywordByLengthAndFirst;
// A keyword's spelling, as a token of its length is compared with it
// eight, four or two bytes at a time: the lower-case name, and the bit
// (0x20) in which the two cases of each of its letters differ. Padded, so
// that a read at any offset below the name's length stays inside.
struct KeywordSpelling {
  char lower[kLongestKeyword + 8];
  char fold[kLongestKeyword + 8];
};
extern const KeywordSpelling* const kKeywordSpellings;
const Keyword* FindKeyword(std::string_view token);

template <class Word>
Word LoadAt(const char* p, size_t i) {
  Word w;
  std::memcpy(&w, p + i, sizeof(Word));
  return w;
}
// Whether token (of the keyword's length, 2 to kLongestKeyword bytes) is
// the keyword in any letter case. Reads from the token only its own bytes,
// with overlapping reads: the first and the last, and the middle of a long
// one.
template <class Word>
bool SameSpellingIn(const char* t, size_t n, const KeywordSpelling& k) {
  auto same = [&](size_t i) {
    return (LoadAt<Word>(t, i) | LoadAt<Word>(k.fold, i)) == LoadAt<Word>(k.lower, i);
  };
  constexpr size_t w = sizeof(Word);
  return same(0) && (n <= 2 * w || same(w)) && same(n - w);
}
inline bool SameSpelling(std::string_view token, const KeywordSpelling& k) {
  size_t n = token.size();
  if (n >= 8) return SameSpellingIn<uint64_t>(token.data(), n, k);
  if (n >= 4) return SameSpellingIn<uint32_t>(token.data(), n, k);
  return SameSpellingIn<uint16_t>(token.data(), n, k);
}
static_assert(kLongestKeyword <= 3 * 8, "three reads of eight bytes cover a keyword");
}  // namespace internal

// The row of the keyword that an identifier token spells, in any letter
// case, or kNoKeywordRow. Every identifier token is looked up; most (metric,
// label and function names) are turned away by their length and first byte
// alone, and most keywords are the only candidate of theirs, here.
constexpr int kNoKeywordRow = -1;
inline int LookupKeywordRow(std::string_view token) {
  size_t n = token.size();
  // No keyword has fewer than two bytes: the rows of 0 and 1 are empty.
  if (n == 0 || n > internal::kLongestKeyword) return kNoKeywordRow;
  int8_t k = internal::kKeywordByLengthAndFirst[n][static_cast<unsigned char>(token[0])];
  // Most names are no keyword: one test turns them away.
  if (k == internal::kNoKeyword) return kNoKeywordRow;
  if (k > 0) {
    return internal::SameSpelling(token, internal::kKeywordSpellings[k - 1]) ? k - 1
                                                                             : kNoKeywordRow;
  }
  const Keyword* kw = internal::FindKeyword(token);
  return kw == nullptr ? kNoKeywordRow : static_cast<int>(kw - internal::kKeywords.data());
}

// The keyword of a row that LookupKeywordRow gave.
constexpr const Keyword& KeywordOfRow(int row) {
  return internal::kKeywords[static_cast<size_t>(row)];
}

// The keyword that an identifier token spells, in any letter case, or null.
inline const Keyword* LookupKeyword(std::string_view token) {
  int row = LookupKeywordRow(token);
  return row == kNoKeywordRow ? nullptr : &KeywordOfRow(row);
}

inline bool isWord(std::string_view token, Word word) {
  const Keyword* k = LookupKeyword(token);
  return k != nullptr && k->word == word;
}

// The table's lower-case spelling of an aggregate name, or empty.
inline std::string_view LookupAggrFunc(std::string_view token) {
  const Keyword* k = LookupKeyword(token);
  return k != nullptr && k->word == Word::kAggregate ? k->name : std::string_view();
}

}  // namespace promsplit

#endif  // PROMSPLIT_QUERY_SCANNING_KEYWORDS_H_
