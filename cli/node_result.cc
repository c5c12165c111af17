/*
 * Works out what each split node's binary operator did, from the answers to the node and its two
 * operands. It finds how many series found a match, how many a comparison kept, which on(...)
 * labels had no value in common, and why an empty result is empty. AnalyzeNodes attaches the
 * answers to results. It then runs Step for each sent split node evaluated at an instant when
 * neither the node nor its operands returned an error. Step imitates vector matching: it gives
 * every series a Signature key and counts keys that occur on the other side.
 */
#include "node_result.h"

#include <algorithm>
#include <set>

#include "tree.h"

namespace promsplit::cli {
namespace {

bool IsComparison(std::string_view op) {
  return op == "==" || op == "!=" || op == ">" || op == "<" || op == ">=" || op == "<=";
}

// A byte that valid UTF-8 never contains closes each value, so ("ab", "c") and ("a", "bc") give
// different keys.
constexpr char kSeparator = '\xff';

// The key on which a series is matched with the other side: the values of
// the on(...) labels, or every label but the metric name and the
// ignoring(...) ones.
std::string Signature(const std::vector<Label>& labels, const Modifier& group) {
  // With on(...), values are joined in the order of the arguments. A series lacking a label adds
  // only the separator, the same as an empty value. Example: on(job, instance) with job "a" and no
  // instance gives "a" followed by two separators.
  std::string key;
  if (group.op == "on") {
    for (const std::string& name : group.args) {
      for (const Label& l : labels) {
        if (l.name == name) key += l.value;
      }
      key += kSeparator;
    }
    return key;
  }
  std::vector<const Label*> kept;
  for (const Label& l : labels) {
    if (l.name == "__name__") continue;
    if (group.op == "ignoring" &&
        std::find(group.args.begin(), group.args.end(), l.name) != group.args.end()) {
      continue;
    }
    kept.push_back(&l);
  }
  // Sorting by name makes the key independent of the order in which the answer lists labels.
  std::sort(kept.begin(), kept.end(),
            [](const Label* a, const Label* b) { return a->name < b->name; });
  for (const Label* l : kept) {
    key += l->name;
    key += kSeparator;
    key += l->value;
    key += kSeparator;
  }
  return key;
}

// Series of side that have a match on other.
size_t CountMatched(const QueryAnswer& side, const QueryAnswer& other, const Modifier& group) {
  std::set<std::string> keys;
  for (const auto& labels : other.labels) keys.insert(Signature(labels, group));
  size_t n = 0;
  // Each series of side is counted once when its key occurs on the other side, so duplicate keys
  // on side are each counted.
  for (const auto& labels : side.labels) n += keys.count(Signature(labels, group));
  return n;
}

std::set<std::string> ValuesOf(const QueryAnswer& a, const std::string& name) {
  std::set<std::string> values;
  for (const auto& labels : a.labels) {
    // A series without the label contributes an empty string, so a missing label and an empty
    // value count as the same value.
    std::string value;
    for (const Label& l : labels) {
      if (l.name == name) value = l.value;
    }
    values.insert(std::move(value));
  }
  return values;
}

// Labels of on(...) whose values on the two sides have none in common.
std::vector<std::string> Unmatched(const QueryAnswer& left, const QueryAnswer& right,
                                   const Modifier& group) {
  std::vector<std::string> out;
  // Only on(...) names labels, and a side with no series would make every label look unmatched.
  if (group.op != "on" || left.series == 0 || right.series == 0) return out;
  for (const std::string& name : group.args) {
    std::set<std::string> l = ValuesOf(left, name), r = ValuesOf(right, name);
    bool common = std::any_of(l.begin(), l.end(), [&](const std::string& v) { return r.count(v); });
    if (!common) out.push_back(name);
  }
  return out;
}

void Step(const Node& n, const QueryAnswer& self, const QueryAnswer& left, const QueryAnswer& right,
          NodeResult* r) {
  bool leftVector = left.type == "vector", rightVector = right.type == "vector";
  bool vectors = leftVector && rightVector;
  bool empty = self.series == 0;
  if (IsComparison(n.op)) {
    // A comparison of two scalars has nothing to report.
    if (!leftVector && !rightVector) return;
    // The side whose series the result carries.
    bool rightSide = !leftVector || (vectors && n.join.op == "group_right");
    const QueryAnswer& side = rightSide ? right : left;
    const QueryAnswer& other = rightSide ? left : right;
    r->compared = side.series;
    // With bool, a comparison returns 0 or 1 instead of dropping series, so kept is left unset.
    if (!r->isBool) r->kept = self.series;
    if (vectors) {
      r->matched = CountMatched(side, other, n.group);
      r->unmatched = Unmatched(left, right, n.group);
    }
    // The causes are tried in order: the carried side was empty, the other vector was empty,
    // nothing matched, or else the comparison dropped every series.
    if (!empty) return;
    if (side.series == 0) {
      r->emptied = rightSide ? Emptied::kRight : Emptied::kLeft;
    } else if (vectors && other.series == 0) {
      r->emptied = rightSide ? Emptied::kLeft : Emptied::kRight;
    } else if (vectors && *r->matched == 0) {
      r->emptied = Emptied::kMatching;
    } else {
      r->emptied = Emptied::kComparison;
    }
    return;
  }
  // and, or, unless: both operands are vectors, or the server refused it.
  if (!vectors) return;
  if (n.op == "or") {
    // Every series of either side is kept: matching decides only which.
    if (empty) r->emptied = Emptied::kBoth;
    return;
  }
  r->matched = CountMatched(left, right, n.group);
  r->unmatched = Unmatched(left, right, n.group);
  if (!empty) return;
  // An and with both sides empty is kBoth. An empty left side is otherwise kLeft. With a non-empty
  // left, unless empties the result only by removing every left series, which is told as kRight.
  if (left.series == 0) {
    r->emptied = n.op == "and" && right.series == 0 ? Emptied::kBoth : Emptied::kLeft;
  } else if (n.op == "unless" || right.series == 0) {
    r->emptied = Emptied::kRight;
  } else {
    r->emptied = Emptied::kMatching;
  }
}

}  // namespace

std::string_view EmptiedName(Emptied e) {
  switch (e) {
    case Emptied::kNone:
      return "";
    case Emptied::kLeft:
      return "left";
    case Emptied::kRight:
      return "right";
    case Emptied::kBoth:
      return "both";
    case Emptied::kMatching:
      return "matching";
    case Emptied::kComparison:
      return "comparison";
  }
  return "";
}

// Example: "==" with isBool gives "== bool", followed by the matching and grouping modifiers.
std::string OperatorLabel(const Node& n, bool isBool) {
  std::string label = n.op;
  if (isBool) label += " bool";
  AppendModifier(n.group, label);
  AppendModifier(n.join, label);
  return label;
}

// answers may be shorter than nodes when the node limit was reached. Nodes from answers.size() on
// keep a null answer, and results are indexed like nodes.
void AnalyzeNodes(const std::vector<Node>& nodes, const std::vector<facts::NodeFacts>& facts,
                  const std::vector<const QueryAnswer*>& answers, const Evaluation& when,
                  std::vector<NodeResult>* results) {
  results->assign(nodes.size(), NodeResult{});
  size_t sent = answers.size();
  for (size_t i = 0; i < sent; ++i) (*results)[i].answer = answers[i];
  for (size_t i = 0; i < sent; ++i) {
    const Node& n = nodes[i];
    NodeResult& r = (*results)[i];
    if (!n.split) continue;
    // Children come after their parent in document order.
    bool childrenSent = n.left < sent && n.right < sent;
    r.isBool = facts[i].isBool;
    // isBool is still recorded for range evaluations and unsent children, but the matching
    // analysis is skipped for them.
    if (when.range || !childrenSent || !r.answer->error.empty()) continue;
    const QueryAnswer& left = *answers[n.left];
    const QueryAnswer& right = *answers[n.right];
    if (!left.error.empty() || !right.error.empty()) continue;
    Step(n, *r.answer, left, right, &r);
  }
}

}  // namespace promsplit::cli
