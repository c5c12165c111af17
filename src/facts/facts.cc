#include "facts/facts.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "base/json.h"
#include "facts/metric_names.h"
#include "query/ident.h"

namespace promsplit::facts {
namespace {

bool IsBoolComparison(const Expr* e) {
  const auto* be = As<BinaryOpExpr>(e);
  return be != nullptr && be->Bool;
}

char* WriteNumber(size_t n, char* at) {
  return std::to_chars(at, at + 20, n).ptr;
}

char* WriteText(std::string_view s, char* at) {
  std::memcpy(at, s.data(), s.size());
  return at + s.size();
}

// Most metric names are plain identifiers, which JSON writes as they are.
bool IsPlainName(std::string_view name) {
  for (char c : name) {
    if (!isIdentChar(c)) return false;
  }
  return true;
}

}  // namespace

// Children come after their parent in pre-order, so one pass from the last
// node back gives every split node its children's metrics first; after(i)
// is the index that follows node i's subtree.
void ComputeFacts(const std::vector<promql::SplitNode>& nodes, const Origins& origins, Facts* out) {
  out->nodes.assign(nodes.size(), NodeFacts{});
  out->metrics.clear();
  out->unplaced = 0;
  std::vector<size_t>& after = out->after;
  after.resize(nodes.size());
  std::vector<std::string_view>& merged = out->merged;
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

void TrimFacts(Facts* facts) {
  if (facts->nodes.capacity() > 4096) {
    std::vector<NodeFacts>().swap(facts->nodes);
    std::vector<size_t>().swap(facts->after);
  }
  if (facts->metrics.capacity() > 4096) std::vector<std::string_view>().swap(facts->metrics);
  if (facts->merged.capacity() > 4096) std::vector<std::string_view>().swap(facts->merged);
}

// The text is written through a pointer into room that is surely enough,
// then cut to what was written: most of it is fixed words.
void AppendFactsJson(const Facts& facts, std::string* out) {
  constexpr std::string_view kKind = "{\"kind\":\"";
  constexpr std::string_view kSpan = "\",\"span\":[";
  constexpr std::string_view kMetrics = "],\"metrics\":[";
  constexpr std::string_view kTrue = "],\"bool\":true}";
  constexpr std::string_view kFalse = "],\"bool\":false}";
  constexpr size_t kNode =
      kKind.size() + 11 + kSpan.size() + 20 + 1 + 20 + kMetrics.size() + kFalse.size() + 1;
  size_t room = 2 + kNode * facts.nodes.size();
  std::string escaped;
  for (const NodeFacts& f : facts.nodes) {
    for (size_t m = 0; m < f.metricCount; ++m) {
      std::string_view name = facts.metrics[f.firstMetric + m];
      room += 1 + (IsPlainName(name) ? name.size() + 2 : JsonStringLength(name));
    }
  }
  size_t start = out->size();
  out->resize(start + room);
  char* at = out->data() + start;
  *at++ = '[';
  for (size_t i = 0; i < facts.nodes.size(); ++i) {
    const NodeFacts& f = facts.nodes[i];
    if (i > 0) *at++ = ',';
    at = WriteText(kKind, at);
    at = WriteText(KindName(f.kind), at);
    at = WriteText(kSpan, at);
    at = WriteNumber(f.span.begin, at);
    *at++ = ',';
    at = WriteNumber(f.span.end, at);
    at = WriteText(kMetrics, at);
    for (size_t m = 0; m < f.metricCount; ++m) {
      if (m > 0) *at++ = ',';
      std::string_view name = facts.metrics[f.firstMetric + m];
      if (IsPlainName(name)) {
        *at++ = '"';
        at = WriteText(name, at);
        *at++ = '"';
      } else {
        escaped.clear();
        AppendJsonString(escaped, name);
        at = WriteText(escaped, at);
      }
    }
    at = WriteText(f.isBool ? kTrue : kFalse, at);
  }
  *at++ = ']';
  out->resize(static_cast<size_t>(at - out->data()));
}

}  // namespace promsplit::facts
