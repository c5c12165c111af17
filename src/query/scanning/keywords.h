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
#include <string_view>

#include "base/ascii.h"
#include "query/tree/binary_op.h"

namespace promsplit {

enum class Word : uint8_t {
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

namespace internal {
constexpr size_t kLongestKeyword = 17;  // keep_metric_names
constexpr int8_t kNoKeyword = -1, kSeveralKeywords = -2;
// For a length and a first letter ('a' + i): the row of the one keyword
// so made, or kNoKeyword, or kSeveralKeywords.
extern const std::array<std::array<int8_t, 26>, kLongestKeyword + 1> kKeywordByLengthAndFirst;
extern const Keyword* const kKeywordRows;
const Keyword* FindKeyword(std::string_view token);
}  // namespace internal

// The keyword that an identifier token spells, in any letter case, or null.
// Every identifier token is looked up; most (metric, label and function
// names) are turned away by their length and first letter alone, and most
// keywords are the only candidate of theirs, here.
inline const Keyword* LookupKeyword(std::string_view token) {
  size_t n = token.size();
  if (n < 2 || n > internal::kLongestKeyword) return nullptr;
  unsigned first = static_cast<unsigned char>(ToLowerAscii(token[0])) - 'a';
  if (first >= 26) return nullptr;
  int8_t k = internal::kKeywordByLengthAndFirst[n][first];
  if (k == internal::kNoKeyword) return nullptr;
  if (k == internal::kSeveralKeywords) return internal::FindKeyword(token);
  const Keyword* kw = &internal::kKeywordRows[k];
  return EqualsLower(token, kw->name) ? kw : nullptr;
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
