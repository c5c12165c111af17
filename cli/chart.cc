#include "chart.h"

#include <algorithm>

namespace promsplit::cli {
namespace {

// Eight heights, the lowest first.
constexpr const char* kBlocks[] = {"\xe2\x96\x81", "\xe2\x96\x82", "\xe2\x96\x83",
                                   "\xe2\x96\x84", "\xe2\x96\x85", "\xe2\x96\x86",
                                   "\xe2\x96\x87", "\xe2\x96\x88"};  // ▁ to █
constexpr char kAscii[] = "_.-:=+*#";

}  // namespace

void AppendChart(const std::vector<uint32_t>& counts, bool utf8, std::string& out, size_t width) {
  size_t columns = std::min(counts.size(), width);
  uint32_t most = counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
  out += '[';
  for (size_t c = 0; c < columns; ++c) {
    size_t from = c * counts.size() / columns, to = (c + 1) * counts.size() / columns;
    uint32_t n = *std::max_element(counts.begin() + from, counts.begin() + to);
    if (n == 0) {
      out += ' ';
      continue;
    }
    // 1 to most onto the heights 0 to 7: the largest count is a full block.
    size_t level = most == 1 ? 7 : static_cast<size_t>(uint64_t{n - 1} * 7 / (most - 1));
    if (utf8) {
      out += kBlocks[level];
    } else {
      out += kAscii[level];
    }
  }
  out += ']';
}

}  // namespace promsplit::cli
