/*
 * Writes the explanation of a split query for people: a heading with the verdict, the instant or
 * range of evaluation and the server, then one line per node with a box-drawing prefix, a
 * shortened label and a summary of its result. WriteExplainedTree walks the tree depth-first from
 * node 0 with an explicit stack, so parents come before children and left before right. It
 * collects each line's prefix, label and display width, then pads every line to the widest label
 * before adding ResultSummary's text. ResultSummary chooses the summary from the answer's shape,
 * and for split nodes adds Step's account of what the operator did.
 */
#include "explain_tree.h"

#include <algorithm>
#include <cmath>

#include "chart.h"
#include "position.h"
#include "time_text.h"
#include "tree.h"
#include "visible.h"

namespace promsplit::cli {
namespace {

// Node labels take at most this many characters, and leaves keep at least
// kMinLabel however deep they stand.
constexpr size_t kLabelWidth = 48;
constexpr size_t kMinLabel = 24;

// Empty when the answer carries no values. With one series, or several whose lowest and highest
// value texts agree, one value is shown, and several equal ones read ", all 3". A spread reads ",
// 1 to 9". " and NaN" is added when some values are NaN but max is not. It also drops "all",
// giving ", 3 and NaN".
std::string Values(const QueryAnswer& a) {
  if (!a.hasValues) return "";
  bool onlyNaN = std::isnan(a.max);
  std::string nan = a.someNaN && !onlyNaN ? " and NaN" : "";
  if (a.series == 1 || a.minText == a.maxText) {
    return (a.series == 1 || !nan.empty() ? ", " : ", all ") + a.maxText + nan;
  }
  return ", " + a.minText + " to " + a.maxText + nan;
}

// Builds clauses, each led by "; ", from what AnalyzeNodes found for a split node: the matched
// count, the kept count, the on(...) labels with no value in common, and why the result is empty.
// For unless the matched count is shown as series removed from the left side. kMatching and kNone
// add no clause. Example: matched 2, compared 5, kept 1 gives "; 2 of 5 matched; kept 1 of 5".
std::string Step(const Node& n, const NodeResult& r, const std::vector<NodeResult>& results) {
  std::vector<std::string> parts;
  if (r.matched && n.op == "unless") {
    parts.push_back("removed " + std::to_string(*r.matched) + " of " +
                    std::to_string(results[n.left].answer->series));
  } else if (r.matched) {
    // compared is set only for comparisons; for and and unless the count is taken against the left
    // operand's series.
    size_t of = r.compared ? *r.compared : results[n.left].answer->series;
    parts.push_back(std::to_string(*r.matched) + " of " + std::to_string(of) + " matched");
  }
  if (r.kept) {
    parts.push_back("kept " + std::to_string(*r.kept) + " of " + std::to_string(*r.compared));
  }
  if (!r.unmatched.empty()) {
    std::string names;
    for (const std::string& name : r.unmatched) names += (names.empty() ? "" : ", ") + name;
    parts.push_back((r.unmatched.size() == 1 ? "label " : "labels ") + names + " matched nothing");
  }
  switch (r.emptied) {
    case Emptied::kLeft:
      parts.push_back("emptied by the left side");
      break;
    case Emptied::kRight:
      // For unless, an empty result caused by the right side is already told by the "removed"
      // clause.
      if (n.op != "unless") parts.push_back("emptied by the right side");
      break;
    case Emptied::kBoth:
      parts.push_back("both sides are empty");
      break;
    case Emptied::kComparison:
      parts.push_back("the comparison held for none");
      break;
    default:
      break;
  }
  std::string out;
  for (const std::string& p : parts) out += "; " + p;
  return out;
}

}  // namespace

std::string ResultSummary(const Node& n, const NodeResult& r,
                          const std::vector<NodeResult>& results, bool utf8) {
  // Nodes past the node limit have no answer at all, so nothing else can be said of them.
  if (r.answer == nullptr) return "not sent (past the node limit)";
  const QueryAnswer& a = *r.answer;
  if (!a.error.empty()) return "error: " + a.error;
  std::string out;
  // A non-empty steps list means a range evaluation. Only the chart and the least and most series
  // counts are shown. Example: steps {2, 5, 3} give the chart followed by " 2 to 5 series". Steps
  // that all hold 4 give " 4 series".
  if (!a.steps.empty()) {
    AppendChart(a.steps, utf8, out);
    auto [least, most] = std::minmax_element(a.steps.begin(), a.steps.end());
    out += ' ' + std::to_string(*least);
    if (*most != *least) out += " to " + std::to_string(*most);
    out += " series";
    return out;
  }
  if (a.type == "scalar") return "scalar " + a.maxText;
  if (a.type == "string") return "string";
  out = a.series == 0 ? "no series" : std::to_string(a.series) + " series";
  if (a.type == "matrix") out += " of range vectors";
  out += Values(a);
  if (n.split) out += Step(n, r, results);
  return out;
}

void WriteExplainedTree(const std::vector<Node>& nodes, const std::vector<NodeResult>& results,
                        const TreeHeading& heading, bool utf8, Output& sink) {
  // The server's texts (its error messages, its values) are escaped for
  // the terminal, as is its address.
  std::string out;
  // Both heading.verdict and heading.when are dereferenced, so neither may be null.
  AppendVisible(out, heading.verdict->text);
  out += '\n';
  const Evaluation& when = *heading.when;
  if (when.range) {
    out += "from " + Rfc3339Text(when.startMs()) + " to " + Rfc3339Text(when.timeMs) + " every " +
           DurationText(when.stepMs);
  } else {
    out += "at " + Rfc3339Text(when.timeMs);
  }
  out += ", on ";
  AppendVisible(out, heading.server);
  out += '\n';
  // When fewer nodes were sent than the tree holds, the remaining nodes have a null answer, and
  // ResultSummary marks them as not sent.
  if (heading.sent < nodes.size()) {
    out += "only the first " + std::to_string(heading.sent) + " of the " +
           std::to_string(nodes.size()) + " nodes were sent\n";
  }
  out += '\n';

  // Every node on a line of its own, parents before children: the prefix
  // of box lines, the label, and the summary in a column after the widest
  // label.
  const char* branch = utf8 ? "\xe2\x94\x9c\xe2\x94\x80 " : "|- ";  // ├─
  const char* last = utf8 ? "\xe2\x94\x94\xe2\x94\x80 " : "`- ";    // └─
  const char* through = utf8 ? "\xe2\x94\x82  " : "|  ";            // │
  struct Line {
    std::string left;
    size_t chars;
    size_t node;
  };
  std::vector<Line> lines;
  // An open node: its line starts with head; its children's lines with
  // prefix.
  struct Open {
    size_t node;
    std::string head, prefix;
  };
  // The root is node 0 and has no prefix. Its left child is drawn with the branch mark and passes
  // the through line to its own children. Its right child is drawn with the last mark and passes
  // three spaces.
  std::vector<Open> stack{{0, "", ""}};
  while (!stack.empty()) {
    Open top = std::move(stack.back());
    stack.pop_back();
    const Node& n = nodes[top.node];
    // Depth is the prefix's width as CountChars measures it. The label gets what is left of
    // kLabelWidth, but never less than kMinLabel. Example: at depth 30 the room is 18, which is
    // raised to 24.
    size_t depth = CountChars(top.head);
    size_t room = kLabelWidth > depth ? kLabelWidth - depth : 0;
    Line line{std::move(top.head), 0, top.node};
    // Split nodes are labelled by their operator and modifiers, leaves by their own code.
    std::string label = n.split ? OperatorLabel(n, results[top.node].isBool) : n.code;
    AppendElided(label, std::max(room, kMinLabel), line.left);
    line.chars = CountChars(line.left);
    lines.push_back(std::move(line));
    if (!n.split) continue;
    // The right operand is pushed first, so that the left one is drawn first.
    stack.push_back({n.right, top.prefix + last, top.prefix + "   "});
    stack.push_back({n.left, top.prefix + branch, top.prefix + through});
  }
  // Column is the widest prefix-plus-label width. Each line is padded to it plus two spaces, so a
  // 10-character line under a column of 14 gets 6 spaces.
  size_t column = 0;
  for (const Line& l : lines) column = std::max(column, l.chars);
  for (const Line& l : lines) {
    out += l.left;
    out.append(column - l.chars + 2, ' ');
    AppendVisible(out, ResultSummary(nodes[l.node], results[l.node], results, utf8));
    out += '\n';
    // The text goes to the sink in pieces once it passes 64 KiB, so a large tree is not held
    // whole. The last piece is written after the loop.
    if (out.size() > (1 << 16)) {
      sink.Write(out);
      out.clear();
    }
  }
  sink.Write(out);
}

}  // namespace promsplit::cli
