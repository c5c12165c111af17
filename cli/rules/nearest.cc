#include "rules/nearest.h"

#include <algorithm>
#include <cstddef>

namespace promsplit::cli {
namespace {

// Edits between a and b (insertions, deletions, substitutions and swaps of
// neighbours), in rows of the usual table. The words are keys of a rule
// file: a few dozen bytes, and a longer one is near nothing.
size_t Edits(std::string_view a, std::string_view b) {
  const size_t n = a.size(), m = b.size();
  std::vector<size_t> prev2(m + 1), prev(m + 1), row(m + 1);
  for (size_t j = 0; j <= m; ++j) prev[j] = j;
  for (size_t i = 1; i <= n; ++i) {
    row[0] = i;
    for (size_t j = 1; j <= m; ++j) {
      size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      row[j] = std::min({prev[j] + 1, row[j - 1] + 1, prev[j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        row[j] = std::min(row[j], prev2[j - 2] + 1);
      }
    }
    prev2.swap(prev);
    prev.swap(row);
  }
  return prev[m];
}

}  // namespace

std::string_view NearestWord(std::string_view word,
                             const std::vector<std::string_view>& candidates) {
  if (word.empty() || word.size() > 64) return {};
  std::string_view best;
  size_t bestEdits = std::max<size_t>(1, word.size() / 3) + 1;
  for (std::string_view c : candidates) {
    size_t e = Edits(word, c);
    if (e < bestEdits) best = c, bestEdits = e;
  }
  if (!best.empty()) return best;
  for (std::string_view c : candidates) {
    if (word.size() >= 3 && (c.starts_with(word) || word.starts_with(c))) return c;
  }
  return {};
}

}  // namespace promsplit::cli
