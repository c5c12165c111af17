#include "explain_json.h"

#include <algorithm>
#include <string>

#include "base/json.h"

namespace promsplit::cli {
namespace {

void AppendCount(std::string& out, std::string_view key, size_t n) {
  out += ",\"";
  out += key;
  out += "\":";
  out += std::to_string(n);
}

void AppendResult(std::string& out, const NodeResult& r) {
  out += ",\"result\":";
  if (r.answer == nullptr) {
    out += "null";
    return;
  }
  const QueryAnswer& a = *r.answer;
  if (!a.error.empty()) {
    out += "{\"error\":";
    AppendJsonString(out, a.error);
    out += '}';
    return;
  }
  out += "{\"series\":" + std::to_string(a.series) + ",\"type\":";
  AppendJsonString(out, a.type);
  if (a.hasValues) {
    out += ",\"min\":";
    AppendJsonString(out, a.minText);
    out += ",\"max\":";
    AppendJsonString(out, a.maxText);
  }
  if (!a.steps.empty()) {
    out += ",\"steps\":[";
    for (size_t i = 0; i < a.steps.size(); ++i) {
      if (i > 0) out += ',';
      out += std::to_string(a.steps[i]);
    }
    out += ']';
  }
  if (r.compared) AppendCount(out, "compared", *r.compared);
  if (r.kept) AppendCount(out, "kept", *r.kept);
  if (r.matched) AppendCount(out, "matched", *r.matched);
  if (!r.unmatched.empty()) {
    out += ",\"unmatched\":[";
    for (size_t i = 0; i < r.unmatched.size(); ++i) {
      if (i > 0) out += ',';
      AppendJsonString(out, r.unmatched[i]);
    }
    out += ']';
  }
  if (r.emptied != Emptied::kNone) {
    out += ",\"emptied\":";
    AppendJsonString(out, EmptiedName(r.emptied));
  }
  out += '}';
}

}  // namespace

void WriteExplainedDocument(std::string_view doc, const std::vector<Node>& nodes,
                            const std::vector<NodeResult>& results, const Verdict& verdict,
                            Output& out) {
  // Nodes close in the order of their closing braces: children first.
  std::vector<size_t> order(nodes.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return nodes[a].end < nodes[b].end; });
  size_t written = 0;
  std::string text;
  for (size_t i : order) {
    out.Write(doc.substr(written, nodes[i].end - written));
    written = nodes[i].end;
    text.clear();
    AppendResult(text, results[i]);
    if (i == 0) {
      text += ",\"verdict\":";
      AppendJsonString(text, verdict.text);
      text += ",\"fires\":";
      text += verdict.fires == Verdict::Fires::kYes  ? "true"
              : verdict.fires == Verdict::Fires::kNo ? "false"
                                                     : "null";
    }
    out.Write(text);
  }
  out.Write(doc.substr(written));
  out.Put('\n');
}

}  // namespace promsplit::cli
