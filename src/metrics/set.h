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

// The process-wide set, created on first use and never destroyed, so that
// gauges stay readable while other statics are torn down.
Set& DefaultSet();

}  // namespace promsplit::metrics

#endif  // PROMSPLIT_METRICS_SET_H_
