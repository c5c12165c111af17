#ifndef PROMSPLIT_METRICS_VALIDATOR_H_
#define PROMSPLIT_METRICS_VALIDATOR_H_

#include <string_view>

#include "base/arena.h"
#include "base/status.h"

namespace promsplit::metrics {

// Checks a full metric name: an identifier, optionally followed by
// {label="value", ...}. Fails with why the name is invalid, the message in
// arena.
Status validateMetric(std::string_view s, Arena& arena);

}  // namespace promsplit::metrics

#endif  // PROMSPLIT_METRICS_VALIDATOR_H_
