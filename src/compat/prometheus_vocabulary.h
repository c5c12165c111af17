// What Prometheus 2.42 (the release Debian 12 ships) knows of the query
// language's names: its functions with the types of their arguments and of
// their result, and its aggregations with their parameter. Tables of data,
// read by the checker of what Prometheus can load (prometheus_check).
#ifndef PROMSPLIT_COMPAT_PROMETHEUS_VOCABULARY_H_
#define PROMSPLIT_COMPAT_PROMETHEUS_VOCABULARY_H_

#include <cstddef>
#include <string_view>

namespace promsplit::compat {

// The types of Prometheus' values. kNone stands for "no argument" in the
// tables, and in the checker for a part whose type is not known because it
// was found at fault already (no second complaint about it).
enum class ValueType { kNone, kScalar, kVector, kMatrix, kString };

// "a scalar", "an instant vector", "a range vector", "a string".
std::string_view TypeWords(ValueType t);

struct PrometheusFunction {
  std::string_view name;
  // The arguments in order; the first kNone ends them.
  ValueType args[5];
  // 0: exactly the arguments above. 1: the last argument may be left out.
  // -1: the last may be left out or given any number of times.
  int variadic;
  ValueType returns;

  size_t argCount() const;
  size_t minArgs() const { return variadic == 0 ? argCount() : argCount() - 1; }
  // The most arguments it takes; SIZE_MAX without a bound.
  size_t maxArgs() const;
  // The type of argument i (the last type for the arguments a variadic
  // function repeats).
  ValueType argType(size_t i) const;
};

// The function called name (names are case-sensitive), or null.
const PrometheusFunction* FindPrometheusFunction(std::string_view name);

struct PrometheusAggregation {
  std::string_view name;  // lower case; calls are matched in any case
  ValueType param;        // the parameter before the vector, or kNone
};

// The aggregation called name, in any letter case, or null.
const PrometheusAggregation* FindPrometheusAggregation(std::string_view name);

}  // namespace promsplit::compat

#endif  // PROMSPLIT_COMPAT_PROMETHEUS_VOCABULARY_H_
