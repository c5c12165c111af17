/*
 * Turns the server's answers for every node into a one-line verdict on the query. Decide looks at
 * the root's answer: an error means it cannot tell, and a range evaluation counts the steps that
 * had series. An instant with series fires. Otherwise Reason walks from the root down through the
 * side that emptied each split node, one clause per node. The walk ends at a node whose emptiness
 * has no further cause among the answers.
 */
#include "verdict.h"

#include <algorithm>

#include "tree.h"

namespace promsplit::cli {
namespace {

// Codes in a sentence are cut to this many characters.
constexpr size_t kCodeWidth = 60;

// Codes longer than 60 characters are cut in the middle, and backticks are added around them.
std::string Quoted(std::string_view code) {
  std::string out = "`";
  AppendElided(code, kCodeWidth, out);
  return out + "`";
}

std::string SeriesCount(size_t n) {
  return std::to_string(n) + " series";
}

// Why node i has no series, as far as the answers tell.
std::string Reason(const std::vector<Node>& nodes, const std::vector<std::string>& codes,
                   const std::vector<NodeResult>& results, size_t i) {
  std::string out;
  // Each step down appends one clause; the walk ends at a node whose
  // emptiness has no further cause among its operands.
  for (;;) {
    const Node& n = nodes[i];
    const NodeResult& r = results[i];
    // A leaf, or a split node with no known cause, ends the chain.
    if (!n.split || r.emptied == Emptied::kNone) {
      out += Quoted(codes[i]) + " has no series";
      return out;
    }
    std::string op = Quoted(OperatorLabel(n, r.isBool));
    size_t next;
    switch (r.emptied) {
      case Emptied::kLeft:
      case Emptied::kRight: {
        bool left = r.emptied == Emptied::kLeft;
        // An empty right side does not empty an unless. Here the right side removed every left
        // series, so the left side's count is reported and the walk stops.
        if (!left && n.op == "unless") {
          return out + "the right side of " + op + " matched all " +
                 SeriesCount(results[n.left].answer->series) + " of the left side";
        }
        out += std::string(left ? "the left" : "the right") + " side of " + op + " is empty: ";
        // The walk continues into the empty side, giving, for example, "the left side of `a and b`
        // is empty: `a` has no series".
        next = left ? n.left : n.right;
        break;
      }
      case Emptied::kBoth:
        return out + "both sides of " + op + " are empty";
      case Emptied::kMatching: {
        out += "no series of the two sides of " + op + " match";
        if (!r.unmatched.empty()) {
          out += r.unmatched.size() == 1 ? " (label " : " (labels ";
          for (size_t k = 0; k < r.unmatched.size(); ++k) {
            if (k > 0) out += ", ";
            out += r.unmatched[k];
          }
          out += " matched nothing)";
        }
        return out;
      }
      case Emptied::kComparison:
        // compared holds how many series the comparison looked at before it dropped them all.
        return out + Quoted(codes[i]) + " kept none of " + SeriesCount(*r.compared);
      // Any other value ends the sentence with the clauses written so far.
      default:
        return out;
    }
    i = next;
  }
}

}  // namespace

Verdict Decide(const std::vector<Node>& nodes, const std::vector<std::string>& codes,
               const std::vector<NodeResult>& results, const Evaluation& when) {
  Verdict v;
  const QueryAnswer& root = *results[0].answer;
  if (!root.error.empty()) {
    v.text = "cannot tell: the server did not evaluate the query: " + root.error;
    return v;
  }
  if (when.range) {
    size_t firing = 0, most = 0;
    // steps holds the root's series count at each evaluation step; a step with any series counts
    // as firing.
    for (uint32_t count : root.steps) {
      if (count > 0) ++firing;
      most = std::max<size_t>(most, count);
    }
    std::string steps =
        std::to_string(root.steps.size()) + (root.steps.size() == 1 ? " step" : " steps");
    if (firing == 0) {
      v.fires = Verdict::Fires::kNo;
      v.text = "does not fire at any of the " + steps;
    } else {
      v.fires = Verdict::Fires::kYes;
      v.text = "fires at " + std::to_string(firing) + " of " + steps + ", with up to " +
               SeriesCount(most);
    }
    return v;
  }
  // An instant evaluation fires when the root has any series at all.
  if (root.series > 0) {
    v.fires = Verdict::Fires::kYes;
    v.text = "fires with " + SeriesCount(root.series);
    return v;
  }
  v.fires = Verdict::Fires::kNo;
  // Only an empty instant result is explained, starting from the root, node 0.
  v.text = "does not fire: " + Reason(nodes, codes, results, 0);
  return v;
}

}  // namespace promsplit::cli
