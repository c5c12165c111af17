#ifndef PROMSPLIT_METRICS_VALIDATOR_H_
#define PROMSPLIT_METRICS_VALIDATOR_H_

#include <optional>
#include <string>
#include <string_view>

namespace promsplit::metrics {

// Checks a full metric name: an identifier, optionally followed by
// {label="value", ...}. Returns why the name is invalid, or nothing.
std::optional<std::string> validateMetric(std::string_view s);

}  // namespace promsplit::metrics

#endif  // PROMSPLIT_METRICS_VALIDATOR_H_
