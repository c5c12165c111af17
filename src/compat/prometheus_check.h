// What Prometheus 2.42 would refuse in a query that this dialect accepts:
// the dialect's own constructs (WITH templates, the built-in templates, its
// extra functions, aggregations and word operators, `limit`,
// `keep_metric_names`, durations and numbers Prometheus does not read,
// escaped names) and what Prometheus' type checks refuse (argument types
// and counts of functions and aggregations, operands of operators, ranges
// over what is not a selector, ...). Each problem is placed on the
// construct at fault, so that a rule file's checker can show it at its line
// and column.
#ifndef PROMSPLIT_COMPAT_PROMETHEUS_CHECK_H_
#define PROMSPLIT_COMPAT_PROMETHEUS_CHECK_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace promsplit::compat {

struct CompatProblem {
  size_t begin = 0, end = 0;  // bytes of the query
  std::string message;        // in words, with the fix where one is plain
};

// The problems of query, in the order of the query's text. None for a query
// that does not parse: its error is the split's to report.
std::vector<CompatProblem> CheckForPrometheus(std::string_view query);

}  // namespace promsplit::compat

#endif  // PROMSPLIT_COMPAT_PROMETHEUS_CHECK_H_
