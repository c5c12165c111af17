// How Prometheus 2.42 spells names and durations: the syntax of metric
// names, of label names, and of the durations of its rule files and
// queries. Shared by the query checker and the rule-file checks.
#ifndef PROMSPLIT_COMPAT_PROMETHEUS_NAMES_H_
#define PROMSPLIT_COMPAT_PROMETHEUS_NAMES_H_

#include <cstdint>
#include <string_view>

namespace promsplit::compat {

// [a-zA-Z_:][a-zA-Z0-9_:]*
bool IsPrometheusMetricName(std::string_view s);
// [a-zA-Z_][a-zA-Z0-9_]*
bool IsPrometheusLabelName(std::string_view s);

// A duration as Prometheus reads it: "0", or whole numbers of the units
// y, w, d, h, m, s and ms, each at most once and largest first ("1h30m").
// False for anything else; *millis (when given) is its length.
bool ParsePrometheusDuration(std::string_view s, uint64_t* millis = nullptr);

}  // namespace promsplit::compat

#endif  // PROMSPLIT_COMPAT_PROMETHEUS_NAMES_H_
