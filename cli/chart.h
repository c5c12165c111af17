// A count over time in one line of text: one column per step (or per group
// of steps, when there are more steps than columns, showing the group's
// largest count), its height scaled to the largest count; a blank column is
// a count of zero. Block characters, or ASCII for a terminal that cannot
// show them.
#ifndef PROMSPLIT_CLI_CHART_H_
#define PROMSPLIT_CLI_CHART_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace promsplit::cli {

inline constexpr size_t kChartWidth = 60;

// Appends the chart of counts, between brackets.
void AppendChart(const std::vector<uint32_t>& counts, bool utf8, std::string& out,
                 size_t width = kChartWidth);

}  // namespace promsplit::cli

#endif  // PROMSPLIT_CLI_CHART_H_
