/*
 * Writes the explain command's JSON output by copying the library's document through and splicing
 * a result member in front of each node's closing brace. AppendResult builds that member from a
 * NodeResult, and WriteExplainedDocument visits the nodes in the order their braces appear, so the
 * copy moves only forward through the document; the root's insertion also carries the verdict.
 */
#include "explain_json.h"

#include <algorithm>
#include <string>

#include "base/json.h"
#include "json_members.h"

namespace promsplit::cli {
namespace {

void AppendResult(std::string& out, const NodeResult& r) {
  out += ",\"result\":";
  // No answer gives null with no other member.
  if (r.answer == nullptr) {
    out += "null";
    return;
  }
  const QueryAnswer& a = *r.answer;
  // A server error replaces every other member of the result.
  if (!a.error.empty()) {
    out += "{\"error\":";
    AppendJsonString(out, a.error);
    out += '}';
    return;
  }
  out += "{\"series\":" + std::to_string(a.series);
  AppendJsonMember(out, "type", a.type);
  // min and max are written only when the answer holds values.
  if (a.hasValues) {
    AppendJsonMember(out, "min", a.minText);
    AppendJsonMember(out, "max", a.maxText);
  }
  if (!a.steps.empty()) {
    out += ",\"steps\":[";
    for (size_t i = 0; i < a.steps.size(); ++i) {
      if (i > 0) out += ',';
      out += std::to_string(a.steps[i]);
    }
    out += ']';
  }
  // The counts are optional, and only those set are written.
  if (r.compared) AppendJsonCount(out, "compared", *r.compared);
  if (r.kept) AppendJsonCount(out, "kept", *r.kept);
  if (r.matched) AppendJsonCount(out, "matched", *r.matched);
  if (!r.unmatched.empty()) {
    out += ",\"unmatched\":[";
    for (size_t i = 0; i < r.unmatched.size(); ++i) {
      if (i > 0) out += ',';
      AppendJsonString(out, r.unmatched[i]);
    }
    out += ']';
  }
  if (r.emptied != Emptied::kNone) AppendJsonMember(out, "emptied", EmptiedName(r.emptied));
  out += '}';
}

}  // namespace

void WriteExplainedDocument(std::string_view doc, const std::vector<Node>& nodes,
                            const std::vector<NodeResult>& results, const Verdict& verdict,
                            Output& out) {
  // Nodes close in the order of their closing braces: children first.
  std::vector<size_t> order(nodes.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorting by end puts a child before its parent, as its brace comes first; for example a root
  // ending at 90 with children ending at 30 and 60 is visited 30, 60, 90.
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return nodes[a].end < nodes[b].end; });
  size_t written = 0;
  std::string text;
  for (size_t i : order) {
    // Copies the document up to this node's brace, so the result follows "code" directly.
    out.Write(doc.substr(written, nodes[i].end - written));
    written = nodes[i].end;
    text.clear();
    AppendResult(text, results[i]);
    // The root, index 0, closes last, so the verdict lands just before the document's final brace.
    if (i == 0) {
      AppendJsonMember(text, "verdict", verdict.text);
      text += ",\"fires\":";
      text += verdict.fires == Verdict::Fires::kYes  ? "true"
              : verdict.fires == Verdict::Fires::kNo ? "false"
                                                     : "null";
    }
    out.Write(text);
  }
  // The root's closing brace and whatever follows it.
  out.Write(doc.substr(written));
  out.Put('\n');
}

}  // namespace promsplit::cli
