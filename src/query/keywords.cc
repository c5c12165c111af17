/*
 * Resolves the fixed aggregate-function and modifier-word vocabularies case-insensitively against
 * a scanned token. The aggregate table is indexed at compile time by first letter, so
 * LookupAggrFunc compares only the words that share the token's first letter; a static_assert
 * checks that words of one letter stay adjacent, which that index depends on. Modifier words are
 * few and are matched by a plain scan.
 */
#include "query/keywords.h"

#include <array>

namespace promsplit {
namespace {

constexpr std::array<std::string_view, 35> aggrFuncs = {
    "any",          "avg",         "bottomk",      "bottomk_avg",  "bottomk_max", "bottomk_median",
    "bottomk_last", "bottomk_min", "count",        "count_values", "distinct",    "geomean",
    "group",        "histogram",   "limitk",       "mad",          "max",         "median",
    "min",          "mode",        "outliers_mad", "outliersk",    "quantile",    "quantiles",
    "stddev",       "stdvar",      "sum",          "sum2",         "topk",        "topk_avg",
    "topk_max",     "topk_median", "topk_last",    "topk_min",     "zscore",
};

constexpr std::array<std::string_view, 6> modifierWords = {
    "by", "without", "on", "ignoring", "group_left", "group_right",
};

// Where the words of each first letter begin and how many there are; the
// words of one letter stand together in the table.
template <size_t N>
struct ByFirstLetter {
  unsigned char begin[26] = {};
  unsigned char count[26] = {};
  // Walking from the last word to the first leaves begin at the lowest index of each letter; for
  // example the "b" words sit at indices 2 to 7, giving begin 2 and count 6.
  constexpr explicit ByFirstLetter(const std::array<std::string_view, N>& words) {
    for (size_t i = N; i-- > 0;) {
      int c = words[i][0] - 'a';
      begin[c] = static_cast<unsigned char>(i);
      ++count[c];
    }
  }
};

// Fails when two words of one letter are two or more places apart while the word right after the
// first differs, so any run broken by another letter is caught at compile time.
template <size_t N>
constexpr bool GroupedByFirstLetter(const std::array<std::string_view, N>& words) {
  for (size_t i = 0; i < N; ++i) {
    for (size_t j = i + 2; j < N; ++j) {
      if (words[i][0] == words[j][0] && words[i + 1][0] != words[i][0]) return false;
    }
  }
  return true;
}
static_assert(GroupedByFirstLetter(aggrFuncs));

constexpr ByFirstLetter<aggrFuncs.size()> kAggrByLetter(aggrFuncs);

template <size_t N>
std::string_view Lookup(const std::array<std::string_view, N>& words, std::string_view token) {
  if (token.empty()) return {};
  char first = ToLowerAscii(token[0]);
  // The cheap first-byte test runs before the full comparison; every table word is non-empty, so
  // w[0] is always valid.
  for (std::string_view w : words) {
    if (w[0] == first && EqualsLower(token, w)) return w;
  }
  return {};
}

}  // namespace

std::string_view LookupAggrFunc(std::string_view token) {
  // The table's words are 3 ("any") to 14 ("bottomk_median") bytes long, so any other length is
  // rejected without a lookup.
  if (token.size() < 3 || token.size() > 14) return {};
  int c = ToLowerAscii(token[0]) - 'a';
  // Digits, '_', ':' and bytes of 128 or more fall outside 'a' to 'z' and would index past the
  // letter table.
  if (c < 0 || c >= 26) return {};
  for (int i = kAggrByLetter.begin[c], end = i + kAggrByLetter.count[c]; i < end; ++i) {
    if (EqualsLower(token, aggrFuncs[static_cast<size_t>(i)]))
      return aggrFuncs[static_cast<size_t>(i)];
  }
  return {};
}

std::string_view LookupModifierWord(std::string_view token) {
  return Lookup(modifierWords, token);
}

}  // namespace promsplit
