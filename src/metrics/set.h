#ifndef PROMSPLIT_METRICS_SET_H_
#define PROMSPLIT_METRICS_SET_H_

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "metrics/gauge.h"

namespace promsplit::metrics {

// A set of named metrics. Registering the same name twice or a malformed
// name is a programming error and ends the process.
class Set {
 public:
  Set() = default;
  Set(const Set&) = delete;
  Set& operator=(const Set&) = delete;

  // Registers a gauge whose value is f(). The gauge lives as long as the set.
  Gauge* NewGauge(std::string_view name, std::function<double()> f);

  // nullptr when no metric of that full name is registered.
  Gauge* GetGauge(std::string_view name) const;

  // Full names in registration order.
  std::vector<std::string> ListMetricNames() const;

  // Appends one line per metric, in registration order.
  void WritePrometheus(std::string& w) const;

 private:
  struct namedMetric {
    std::string name;
    std::shared_ptr<Gauge> metric;
  };

  std::vector<namedMetric> snapshot() const;

  mutable std::mutex mu;
  std::vector<namedMetric> a;                      // guarded by mu
  std::unordered_map<std::string, namedMetric> m;  // guarded by mu
};

std::unique_ptr<Set> NewSet();

// The process-wide set, created on first use (the library's start-up makes
// it). It is not destroyed with the other statics, so gauges stay readable
// while they are torn down; only the library's unload frees it.
Set& DefaultSet();

// Frees the process-wide set and its gauges; a later DefaultSet makes a new,
// empty one.
void ReleaseDefaultSet();

}  // namespace promsplit::metrics

#endif  // PROMSPLIT_METRICS_SET_H_
