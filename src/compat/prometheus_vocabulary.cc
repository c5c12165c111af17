/*
 * Constant tables of the query language's functions and aggregations, with lookups by name.
 * Functions sit in an array sorted by name, which is checked at compile time, and are found by
 * binary search. Aggregations are few and are found by a linear scan that ignores letter case. The
 * member functions of PrometheusFunction work out how many arguments a call takes, and their
 * types, from the args array and the variadic flag alone.
 */
#include "compat/prometheus_vocabulary.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace promsplit::compat {
namespace {

// One- and three-letter aliases keep each table row short enough for one line.
constexpr ValueType S = ValueType::kScalar;
constexpr ValueType V = ValueType::kVector;
constexpr ValueType M = ValueType::kMatrix;
constexpr ValueType Str = ValueType::kString;

// The functions of Prometheus 2.42, sorted by name: {name, {argument
// types}, variadic, result}. Its experimental ones (none in 2.42) and the
// functions of later releases (sort_by_label, mad_over_time, info, ...) are
// not here: a 2.42 server refuses them.
constexpr PrometheusFunction kFunctions[] = {
    {"abs", {V}, 0, V},
    {"absent", {V}, 0, V},
    {"absent_over_time", {M}, 0, V},
    {"acos", {V}, 0, V},
    {"acosh", {V}, 0, V},
    {"asin", {V}, 0, V},
    {"asinh", {V}, 0, V},
    {"atan", {V}, 0, V},
    {"atanh", {V}, 0, V},
    {"avg_over_time", {M}, 0, V},
    {"ceil", {V}, 0, V},
    {"changes", {M}, 0, V},
    {"clamp", {V, S, S}, 0, V},
    {"clamp_max", {V, S}, 0, V},
    {"clamp_min", {V, S}, 0, V},
    {"cos", {V}, 0, V},
    {"cosh", {V}, 0, V},
    {"count_over_time", {M}, 0, V},
    {"day_of_month", {V}, 1, V},
    {"day_of_week", {V}, 1, V},
    {"day_of_year", {V}, 1, V},
    {"days_in_month", {V}, 1, V},
    {"deg", {V}, 0, V},
    {"delta", {M}, 0, V},
    {"deriv", {M}, 0, V},
    {"exp", {V}, 0, V},
    {"floor", {V}, 0, V},
    {"histogram_count", {V}, 0, V},
    {"histogram_fraction", {S, S, V}, 0, V},
    {"histogram_quantile", {S, V}, 0, V},
    {"histogram_sum", {V}, 0, V},
    {"holt_winters", {M, S, S}, 0, V},
    {"hour", {V}, 1, V},
    {"idelta", {M}, 0, V},
    {"increase", {M}, 0, V},
    {"irate", {M}, 0, V},
    {"label_join", {V, Str, Str, Str}, -1, V},
    {"label_replace", {V, Str, Str, Str, Str}, 0, V},
    {"last_over_time", {M}, 0, V},
    {"ln", {V}, 0, V},
    {"log10", {V}, 0, V},
    {"log2", {V}, 0, V},
    {"max_over_time", {M}, 0, V},
    {"min_over_time", {M}, 0, V},
    {"minute", {V}, 1, V},
    {"month", {V}, 1, V},
    {"pi", {}, 0, S},
    {"predict_linear", {M, S}, 0, V},
    {"present_over_time", {M}, 0, V},
    {"quantile_over_time", {S, M}, 0, V},
    {"rad", {V}, 0, V},
    {"rate", {M}, 0, V},
    {"resets", {M}, 0, V},
    {"round", {V, S}, 1, V},
    {"scalar", {V}, 0, S},
    {"sgn", {V}, 0, V},
    {"sin", {V}, 0, V},
    {"sinh", {V}, 0, V},
    {"sort", {V}, 0, V},
    {"sort_desc", {V}, 0, V},
    {"sqrt", {V}, 0, V},
    {"stddev_over_time", {M}, 0, V},
    {"stdvar_over_time", {M}, 0, V},
    {"sum_over_time", {M}, 0, V},
    {"tan", {V}, 0, V},
    {"tanh", {V}, 0, V},
    {"time", {}, 0, S},
    {"timestamp", {V}, 0, V},
    {"vector", {S}, 0, V},
    {"year", {V}, 1, V},
};

// The aggregations of Prometheus 2.42 and their parameters; limitk and
// limit_ratio came later.
constexpr PrometheusAggregation kAggregations[] = {
    {"avg", ValueType::kNone},    {"bottomk", S},
    {"count", ValueType::kNone},  {"count_values", Str},
    {"group", ValueType::kNone},  {"max", ValueType::kNone},
    {"min", ValueType::kNone},    {"quantile", S},
    {"stddev", ValueType::kNone}, {"stdvar", ValueType::kNone},
    {"sum", ValueType::kNone},    {"topk", S},
};

// The test is strict, so two entries with the same name also fail the assertion, and a duplicate
// could never make the binary search miss.
constexpr bool SortedByName() {
  for (size_t i = 1; i < std::size(kFunctions); ++i) {
    if (!(kFunctions[i - 1].name < kFunctions[i].name)) return false;
  }
  return true;
}
static_assert(SortedByName(), "kFunctions is searched by halves: keep it sorted by name");

// Lowers ASCII letters only; every other byte, UTF-8 included, is returned unchanged.
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

// kNone, and any value not listed, falls through to "nothing".
std::string_view TypeWords(ValueType t) {
  switch (t) {
    case ValueType::kScalar:
      return "a scalar";
    case ValueType::kVector:
      return "an instant vector";
    case ValueType::kMatrix:
      return "a range vector";
    case ValueType::kString:
      return "a string";
    case ValueType::kNone:
      break;
  }
  return "nothing";
}

// Counts up to the first kNone, or all five slots when none is kNone.
size_t PrometheusFunction::argCount() const {
  size_t n = 0;
  while (n < std::size(args) && args[n] != ValueType::kNone) ++n;
  return n;
}

// variadic 0 gives argCount (the -1 and +1 cancel; for pi, 0 - 1 wraps and the +1 wraps it back to
// 0); variadic 1 also gives argCount, e.g. round {V, S} takes at most 2 and at least 1; -1 has no
// bound, e.g. label_join.
size_t PrometheusFunction::maxArgs() const {
  return variadic < 0 ? SIZE_MAX
                      : argCount() - 1 + static_cast<size_t>(variadic) + (variadic == 0 ? 1 : 0);
}

// An index past the listed arguments gets the last type, e.g. label_join's argument 6 is a string;
// a function with no arguments gives kNone for every index.
ValueType PrometheusFunction::argType(size_t i) const {
  size_t n = argCount();
  return i < n ? args[i] : n > 0 ? args[n - 1] : ValueType::kNone;
}

const PrometheusFunction* FindPrometheusFunction(std::string_view name) {
  const auto* end = std::end(kFunctions);
  // The comparator takes the table entry first and the searched name second, which is the order
  // lower_bound uses.
  const auto* it =
      std::lower_bound(std::begin(kFunctions), end, name,
                       [](const PrometheusFunction& f, std::string_view n) { return f.name < n; });
  // lower_bound returns the first entry that is not less than name, so only an exact,
  // case-sensitive match counts.
  return it != end && it->name == name ? it : nullptr;
}

const PrometheusAggregation* FindPrometheusAggregation(std::string_view name) {
  for (const PrometheusAggregation& a : kAggregations) {
    // Names of another length are skipped before any letters are compared.
    if (a.name.size() != name.size()) continue;
    bool same = true;
    // Only the caller's letters are lowered, because the table names are already lower case, e.g.
    // "Sum" matches "sum".
    for (size_t i = 0; i < name.size() && same; ++i) same = a.name[i] == Lower(name[i]);
    if (same) return &a;
  }
  return nullptr;
}

}  // namespace promsplit::compat
