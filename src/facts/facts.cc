#include "facts/facts.h"

#include <algorithm>
#include <charconv>

#include "base/json.h"
#include "facts/metric_names.h"

namespace promsplit::facts {
namespace {

bool IsBoolComparison(const Expr* e) {
  const auto* be = As<BinaryOpExpr>(e);
  return be != nullptr && be->Bool;
}

void AppendNumber(size_t n, std::string* out) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  out->append(buf, end);
}

}  // namespace

// Children come after their parent in pre-order, so one pass from the last
// node back gives every split node its children's metrics first; after(i)
// is the index that follows node i's subtree.
void ComputeFacts(const std::vector<promql::SplitNode>& nodes, const Origins& origins, Facts* out) {
  out->nodes.assign(nodes.size(), NodeFacts{});
  out->metrics.clear();
  out->unplaced = 0;
  std::vector<size_t> after(nodes.size());
  std::vector<std::string_view> merged;
  for (size_t i = nodes.size(); i-- > 0;) {
    const promql::SplitNode& n = nodes[i];
    NodeFacts& f = out->nodes[i];
    f.kind = KindOf(n.expr, n.isSplit);
    f.isBool = IsBoolComparison(n.expr);
    if (!origins.Find(n.expr, &f.span)) {
      f.span = {0, origins.query().size()};
      ++out->unplaced;
    }
    std::vector<std::string_view>& all = out->metrics;
    f.firstMetric = all.size();
    if (!n.isSplit) {
      after[i] = i + 1;
      AppendMetricNames(n.expr, &all);
      auto first = all.begin() + static_cast<ptrdiff_t>(f.firstMetric);
      std::sort(first, all.end());
      all.erase(std::unique(first, all.end()), all.end());
    } else {
      size_t left = i + 1, right = after[left];
      after[i] = after[right];
      const NodeFacts& l = out->nodes[left];
      const NodeFacts& r = out->nodes[right];
      merged.clear();
      std::set_union(all.begin() + static_cast<ptrdiff_t>(l.firstMetric),
                     all.begin() + static_cast<ptrdiff_t>(l.firstMetric + l.metricCount),
                     all.begin() + static_cast<ptrdiff_t>(r.firstMetric),
                     all.begin() + static_cast<ptrdiff_t>(r.firstMetric + r.metricCount),
                     std::back_inserter(merged));
      all.insert(all.end(), merged.begin(), merged.end());
    }
    f.metricCount = all.size() - f.firstMetric;
  }
}

void AppendFactsJson(const Facts& facts, std::string* out) {
  out->push_back('[');
  for (size_t i = 0; i < facts.nodes.size(); ++i) {
    const NodeFacts& f = facts.nodes[i];
    if (i > 0) out->push_back(',');
    out->append("{\"kind\":\"");
    out->append(KindName(f.kind));
    out->append("\",\"span\":[");
    AppendNumber(f.span.begin, out);
    out->push_back(',');
    AppendNumber(f.span.end, out);
    out->append("],\"metrics\":[");
    for (size_t m = 0; m < f.metricCount; ++m) {
      if (m > 0) out->push_back(',');
      AppendJsonString(*out, facts.metrics[f.firstMetric + m]);
    }
    out->append(f.isBool ? "],\"bool\":true}" : "],\"bool\":false}");
  }
  out->push_back(']');
}

}  // namespace promsplit::facts
