#include "facts/facts.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "base/json.h"
#include "facts/metric_names.h"
#include "query/scanning/ident.h"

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

}  // namespace

// after[i] is the index that follows node i's subtree: children come after
// their parent in pre-order, so one pass from the last node back finds it.
// Only leaves keep their names: a split node's are those of the leaves of
// its subtree, merged as the JSON is written, so that a chain of n terms,
// whose every split node reads all the names below it, takes memory in
// proportion to n, not n^2 (its document holds n^2 bytes of code, and its
// facts as many names, but never all at once).
void ComputeFacts(const std::vector<promql::SplitNode>& nodes, const Origins& origins, Facts* out) {
  // Every member of every node is set below.
  out->nodes.resize(nodes.size());
  out->unplaced = 0;
  std::vector<size_t>& after = out->after;
  after.resize(nodes.size());
  std::vector<std::string_view>& leafNames = out->leafNames;
  leafNames.clear();
  out->plainNames = true;
  for (size_t i = nodes.size(); i-- > 0;) {
    const promql::SplitNode& n = nodes[i];
    NodeFacts& f = out->nodes[i];
    f.kind = KindOf(n.expr, n.isSplit);
    f.isBool = IsBoolComparison(n.expr);
    if (!origins.Find(n.expr, &f.span)) {
      f.span = {0, origins.query().size()};
      ++out->unplaced;
    }
    f.firstMetric = leafNames.size();
    f.metricCount = 0;
    if (n.isSplit) {
      after[i] = after[after[i + 1]];
      continue;
    }
    after[i] = i + 1;
    if (!AppendMetricNames(n.expr, &leafNames)) out->plainNames = false;
    // Most leaves name one metric or none: nothing to sort.
    if (leafNames.size() - f.firstMetric > 1) {
      auto first = leafNames.begin() + static_cast<ptrdiff_t>(f.firstMetric);
      std::sort(first, leafNames.end());
      leafNames.erase(std::unique(first, leafNames.end()), leafNames.end());
    }
    f.metricCount = leafNames.size() - f.firstMetric;
  }
  // A lone leaf merges nothing.
  std::vector<std::string_view>& names = out->names;
  names.clear();
  out->ranks.clear();
  if (nodes.size() == 1) return;
  names.assign(leafNames.begin(), leafNames.end());
  if (names.size() > 1) {
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
  }
  // Each leaf's names are sorted, and so are their ranks.
  out->ranks.resize(leafNames.size());
  if (names.size() == 1) {
    std::fill(out->ranks.begin(), out->ranks.end(), 0);
  } else {
    for (size_t k = 0; k < leafNames.size(); ++k) {
      out->ranks[k] = static_cast<uint32_t>(
          std::lower_bound(names.begin(), names.end(), leafNames[k]) - names.begin());
    }
  }
}

void TrimFacts(Facts* facts) {
  constexpr size_t kKeep = 4096;
  // The other lists grow with these two: with the nodes, or with the
  // leaves' names (a tree has no more names, a split node merges no more).
  if (facts->nodes.capacity() <= kKeep && facts->leafNames.capacity() <= kKeep) return;
  std::vector<NodeFacts>().swap(facts->nodes);
  std::vector<size_t>().swap(facts->after);
  std::vector<std::string_view>().swap(facts->names);
  std::vector<std::string_view>().swap(facts->leafNames);
  std::vector<uint32_t>().swap(facts->ranks);
  std::vector<uint32_t>().swap(facts->merged);
  std::vector<uint64_t>().swap(facts->marks);
}

// A split node's names are its leaves', merged: sorted when they are few
// against all the tree's names, else marked in a bitmap read in order.
Span<const uint32_t> SplitRanks(const Facts& facts, size_t i) {
  std::vector<uint32_t>& merged = facts.merged;
  merged.clear();
  for (size_t j = i + 1; j < facts.after[i]; ++j) {
    const NodeFacts& leaf = facts.nodes[j];
    const uint32_t* r = facts.ranks.data() + leaf.firstMetric;
    merged.insert(merged.end(), r, r + leaf.metricCount);
  }
  // Most split nodes have two leaves of one name or none.
  if (merged.size() < 2) return {merged.data(), merged.size()};
  if (merged.size() == 2) {
    if (merged[0] > merged[1]) std::swap(merged[0], merged[1]);
    return {merged.data(), merged[0] == merged[1] ? size_t{1} : size_t{2}};
  }
  size_t all = facts.names.size();
  if (merged.size() * 8 < all / 64 + 64) {
    std::sort(merged.begin(), merged.end());
    merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
    return {merged.data(), merged.size()};
  }
  std::vector<uint64_t>& marks = facts.marks;
  marks.assign((all + 63) / 64, 0);
  for (uint32_t r : merged) marks[r / 64] |= uint64_t{1} << (r % 64);
  merged.clear();
  for (size_t w = 0; w < marks.size(); ++w) {
    for (uint64_t bits = marks[w]; bits != 0; bits &= bits - 1) {
      merged.push_back(static_cast<uint32_t>(w * 64 + static_cast<size_t>(__builtin_ctzll(bits))));
    }
  }
  return {merged.data(), merged.size()};
}

namespace {

constexpr std::string_view kKind = "{\"kind\":\"";
constexpr std::string_view kSpan = "\",\"span\":[";

// A node's text up to its span's numbers, for each kind: written with one
// copy of a fixed size, the length then taken.
struct KindHeads {
  static constexpr size_t kRoom = 32;
  char text[kNodeKinds][kRoom] = {};
  size_t size[kNodeKinds] = {};
  constexpr KindHeads() {
    for (size_t k = 0; k < kNodeKinds; ++k) {
      for (std::string_view part : {kKind, KindName(static_cast<NodeKind>(k)), kSpan}) {
        for (char c : part) text[k][size[k]++] = c;
      }
    }
  }
};
constexpr KindHeads kHeads;

constexpr bool HeadsFit() {
  for (size_t k = 0; k < kNodeKinds; ++k) {
    if (kHeads.size[k] > KindHeads::kRoom) return false;
  }
  return true;
}
static_assert(HeadsFit(), "every kind's head fits its row");

// The facts' JSON, written through a pointer into room made ahead of it
// (a resize fills what it adds, and most of a node's room is never
// written), the string cut to what was written at the end.
class JsonWriter {
 public:
  explicit JsonWriter(std::string* out) : out_(out), used_(out->size()) {}
  ~JsonWriter() { out_->resize(used_); }

  // Room for n more bytes at At().
  void Reserve(size_t n) {
    if (out_->size() - used_ < n) out_->resize(std::max(2 * out_->size(), used_ + n));
  }
  char* At() { return out_->data() + used_; }
  void Done(char* at) { used_ = static_cast<size_t>(at - out_->data()); }

  // A metric name as a JSON string, after a comma unless it is the first.
  // Most are plain identifiers, which JSON writes as they are: known to be
  // (plain), or found to be.
  void Name(std::string_view name, bool first, bool plain, size_t tail) {
    const char* end = name.data() + name.size();
    if (!plain && SkipIdentChars(name.data(), end) != end) {
      out_->resize(used_);
      if (!first) out_->push_back(',');
      AppendJsonString(*out_, name);
      used_ = out_->size();
      Reserve(tail);
      return;
    }
    Reserve(name.size() + 3 + tail);
    char* at = At();
    if (!first) *at++ = ',';
    *at++ = '"';
    at = WriteText(name, at);
    *at++ = '"';
    Done(at);
  }

 private:
  std::string* out_;
  size_t used_;
};

}  // namespace

void AppendFactsJson(const Facts& facts, std::string* out) {
  constexpr std::string_view kMetrics = "],\"metrics\":[";
  constexpr std::string_view kTrue = "],\"bool\":true}";
  constexpr std::string_view kFalse = "],\"bool\":false}";
  // A comma, the head's row (copied whole), the numbers and what follows.
  constexpr size_t kHead = 1 + KindHeads::kRoom + 20 + 1 + 20 + kMetrics.size();
  // What follows the names: the node's end, the array's.
  constexpr size_t kTail = kFalse.size() + 1;
  const bool plain = facts.plainNames;
  out->push_back('[');
  {
    JsonWriter w(out);
    for (size_t i = 0; i < facts.nodes.size(); ++i) {
      const NodeFacts& f = facts.nodes[i];
      w.Reserve(kHead + kTail);
      char* at = w.At();
      if (i > 0) *at++ = ',';
      size_t k = static_cast<size_t>(f.kind);
      std::memcpy(at, kHeads.text[k], KindHeads::kRoom);
      at += kHeads.size[k];
      at = WriteNumber(f.span.begin, at);
      *at++ = ',';
      at = WriteNumber(f.span.end, at);
      at = WriteText(kMetrics, at);
      w.Done(at);
      if (f.kind == NodeKind::kLogical || f.kind == NodeKind::kComparison) {
        Span<const uint32_t> ranks = SplitRanks(facts, i);
        for (size_t m = 0; m < ranks.size; ++m) w.Name(facts.names[ranks[m]], m == 0, plain, kTail);
      } else {
        for (size_t m = 0; m < f.metricCount; ++m) {
          w.Name(facts.leafNames[f.firstMetric + m], m == 0, plain, kTail);
        }
      }
      at = w.At();
      at = WriteText(f.isBool ? kTrue : kFalse, at);
      w.Done(at);
    }
  }
  out->push_back(']');
}

}  // namespace promsplit::facts
