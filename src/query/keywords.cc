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

template <size_t N>
std::string_view Lookup(const std::array<std::string_view, N>& words, std::string_view token) {
  if (token.empty()) return {};
  char first = ToLowerAscii(token[0]);
  for (std::string_view w : words) {
    if (w[0] == first && EqualsLower(token, w)) return w;
  }
  return {};
}

}  // namespace

std::string_view LookupAggrFunc(std::string_view token) {
  if (token.size() < 3 || token.size() > 14) return {};
  return Lookup(aggrFuncs, token);
}

std::string_view LookupModifierWord(std::string_view token) {
  return Lookup(modifierWords, token);
}

}  // namespace promsplit
