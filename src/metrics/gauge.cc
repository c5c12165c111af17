#include "metrics/gauge.h"

#include <cmath>
#include <cstdint>
#include <optional>

#include "base/format.h"
#include "base/number_format.h"

namespace promsplit::metrics {
namespace {

// The integer v stands for exactly, if any. The range check comes first
// because converting NaN, an infinity or an out-of-range value is undefined.
std::optional<int64_t> exactInt64(double v) {
  constexpr double kTwo63 = 9223372036854775808.0;
  if (!(v >= -kTwo63 && v < kTwo63)) return std::nullopt;
  auto n = static_cast<int64_t>(v);
  if (static_cast<double>(n) != v) return std::nullopt;
  return n;
}

}  // namespace

void Gauge::marshalTo(std::string_view prefix, std::string& w) const {
  double v = f();
  if (auto n = exactInt64(v)) {
    AppendFormat(w, "%s %d\n", {prefix, *n});
    return;
  }
  AppendFormat(w, "%s ", {prefix});
  AppendNumber(w, v);
  w.push_back('\n');
}

}  // namespace promsplit::metrics
