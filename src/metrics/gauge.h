#ifndef PROMSPLIT_METRICS_GAUGE_H_
#define PROMSPLIT_METRICS_GAUGE_H_

#include <functional>
#include <string>
#include <string_view>

namespace promsplit::metrics {

// A value that is not stored but asked for whenever the gauge is read, so
// it can never go stale.
class Gauge {
 public:
  explicit Gauge(std::function<double()> f) : f(std::move(f)) {}

  double Get() const { return f(); }

  // Appends one exposition line: the prefix (the full metric name), a space
  // and the value; integral values as integers.
  void marshalTo(std::string_view prefix, std::string& w) const;

 private:
  std::function<double()> f;
};

}  // namespace promsplit::metrics

#endif  // PROMSPLIT_METRICS_GAUGE_H_
