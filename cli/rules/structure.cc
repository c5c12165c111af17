/*
 * Walks one loaded YAML document of a rule file, checks its layout against the key table and
 * copies every rule that has an expression into the RulesFile. Document chooses between the
 * PrometheusRule layout and the plain layout, then goes down through Groups, Group and RuleAt.
 * Keys and CheckValue validate each mapping's keys and values along the way. Member finds keys,
 * following merge keys. group_, kind_ and name_ hold the current context that Add stamps on
 * findings, and each step sets or clears them. Every mapping lookup and every rule is charged to
 * one budget; once over() holds, the loops stop and Document returns false.
 */
#include "rules/structure.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "compat/prometheus_names.h"
#include "rules/nearest.h"

namespace promsplit::cli {
namespace {

std::string_view ScalarText(const yaml_node_t* n) {
  return std::string_view(reinterpret_cast<const char*>(n->data.scalar.value),
                          n->data.scalar.length);
}

bool IsScalar(const yaml_node_t* n) {
  return n != nullptr && n->type == YAML_SCALAR_NODE;
}

// A plain scalar that YAML reads as null: the key is there and holds nothing.
bool IsNull(const yaml_node_t* n) {
  // Only a plain scalar can be null: a quoted "" or "null" is text, so `name: ""` is an empty
  // name, not a missing key.
  if (!IsScalar(n) || n->data.scalar.style != YAML_PLAIN_SCALAR_STYLE) return false;
  std::string_view s = ScalarText(n);
  // For example `for:` with nothing after it is an empty plain scalar, and so it is null.
  return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL";
}

// The text of a scalar, "" for null and for what is not a scalar.
std::string_view TextOf(const yaml_node_t* n) {
  return IsScalar(n) && !IsNull(n) ? ScalarText(n) : std::string_view();
}

bool IsWholeNumber(std::string_view s) {
  // "+42", "0x1F" and "-0o17" pass; "0x" alone, "1.5", "1_000" and "0X10" fail. The prefixes are
  // case-sensitive, so the X of "0X10" is checked as a decimal digit and fails.
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  std::string_view digits = "0123456789";
  if (s.starts_with("0x"))
    s.remove_prefix(2), digits = "0123456789abcdefABCDEF";
  else if (s.starts_with("0o"))
    s.remove_prefix(2), digits = "01234567";
  return !s.empty() && s.find_first_not_of(digits) == std::string_view::npos;
}

std::string Enclosed(std::string_view s, char mark) {
  std::string out;
  out.reserve(s.size() + 2);
  out += mark;
  out += s;
  out += mark;
  return out;
}

std::string Quote(std::string_view s) {
  return Enclosed(s, '"');
}

std::string Backquote(std::string_view s) {
  return Enclosed(s, '`');
}

constexpr char kDurationHint[] =
    "a duration is whole numbers of the units y, w, d, h, m, s and ms, largest first, such as "
    "`1h30m`";
constexpr char kLabelNameHint[] =
    "a label name holds letters, digits and `_`, and does not start with a digit";

// Merges reach further merges; a mapping that merges itself (an anchor
// used inside its own node) would go round for good.
constexpr int kMaxMergeDepth = 32;

}  // namespace

// For a 10,000-byte file the budget is 1,048,576 + 160,000 = 1,208,576 bytes.
StructureWalker::StructureWalker(const FileText& file, RulesFile* out)
    : file_(file), out_(out), budget_(kExpansionBase + kExpansionPerByte * file.text().size()) {}

size_t StructureWalker::Offset(const yaml_node_t* n) const {
  return file_.OffsetOf(n->start_mark.line, n->start_mark.column);
}

void StructureWalker::Add(const yaml_node_t* at, std::string message, std::string hint,
                          Severity severity) {
  Finding f;
  f.severity = severity;
  // Without a node, the finding is placed on the whole file.
  f.offset = at != nullptr ? Offset(at) : kWholeFile;
  f.message = std::move(message);
  f.hint = std::move(hint);
  // The finding carries whatever context is current, which is why callers set or clear group_,
  // kind_ and name_ before calling Add.
  f.group = group_;
  f.kind = kind_;
  f.name = name_;
  out_->findings.push_back(std::move(f));
}

yaml_node_t* StructureWalker::Member(yaml_node_t* map, std::string_view key, int depth) {
  yaml_node_pair_t* pairs = map->data.mapping.pairs.start;
  yaml_node_pair_t* end = map->data.mapping.pairs.top;
  // Every call is charged, including the recursive calls through merges: a mapping of 5 pairs
  // costs 80, each time an alias brings it back.
  Charge(16 * static_cast<size_t>(end - pairs));
  for (yaml_node_pair_t* p = pairs; p < end; ++p) {
    yaml_node_t* k = Node(p->key);
    // The mapping's own keys are searched first and the first match in written order wins, so a
    // key given directly overrides a merged one.
    if (IsScalar(k) && ScalarText(k) == key) return Node(p->value);
  }
  // The depth limit ends a mapping that merges itself; over budget, merges are not searched at
  // all.
  if (depth >= kMaxMergeDepth || over()) return nullptr;
  for (yaml_node_pair_t* p = pairs; p < end; ++p) {
    yaml_node_t* k = Node(p->key);
    // Only a plain `<<` is a merge; a quoted "<<" is an ordinary key.
    if (!IsScalar(k) || ScalarText(k) != "<<" || k->data.scalar.style != YAML_PLAIN_SCALAR_STYLE) {
      continue;
    }
    yaml_node_t* v = Node(p->value);
    if (v == nullptr) continue;
    if (v->type == YAML_MAPPING_NODE) {
      // Merges are tried in written order, and within a list of mappings the earlier mapping wins.
      if (yaml_node_t* found = Member(v, key, depth + 1)) return found;
    } else if (v->type == YAML_SEQUENCE_NODE) {
      for (yaml_node_item_t* it = v->data.sequence.items.start; it < v->data.sequence.items.top;
           ++it) {
        yaml_node_t* m = Node(*it);
        if (m == nullptr || m->type != YAML_MAPPING_NODE) continue;
        if (yaml_node_t* found = Member(m, key, depth + 1)) return found;
      }
    }
  }
  return nullptr;
}

bool StructureWalker::Document(yaml_document_t* doc) {
  doc_ = doc;
  // Group names only have to be unique within one document; ruleLines_ is kept, so a repeated rule
  // is found across documents.
  groupLines_.clear();
  group_.clear(), kind_.clear(), name_.clear();
  yaml_node_t* root = yaml_document_get_root_node(doc);
  // An empty document is not counted in documents.
  if (root == nullptr || IsNull(root)) return true;  // an empty document holds no rules
  ++out_->documents;
  if (root->type != YAML_MAPPING_NODE) {
    Add(root, "the file is not a mapping with \"groups\"");
    return true;
  }
  // A Kubernetes PrometheusRule holds the groups in its body.
  yaml_node_t* kind = Member(root, "kind");
  // A document with both apiVersion and spec is read as a resource even without a kind:
  // `apiVersion: v1` plus `spec:` takes this branch.
  if (TextOf(kind) == "PrometheusRule" ||
      (Member(root, "apiVersion") != nullptr && Member(root, kResourceBodyKey) != nullptr)) {
    Keys(root, Level::kResource);
    yaml_node_t* body = Member(root, kResourceBodyKey);
    if (body == nullptr) {
      Add(root, "a PrometheusRule has no \"spec\"");
    } else if (body->type == YAML_MAPPING_NODE) {
      Keys(body, Level::kResourceBody);
      yaml_node_t* groups = Member(body, "groups");
      if (groups == nullptr) {
        Add(body, "the spec of a PrometheusRule has no \"groups\"");
      } else {
        Groups(groups);
      }
    }
    // Layout findings never fail the load; only an exhausted budget returns false.
    return !over();
  }
  Keys(root, Level::kFile);
  yaml_node_t* groups = Member(root, "groups");
  if (groups == nullptr) {
    // The server loads such a file as one without rules; keys it does not
    // know are errors of their own.
    Add(root, "the file holds no rules: it has no \"groups\"", {}, Severity::kWarning);
  } else {
    Groups(groups);
  }
  return !over();
}

void StructureWalker::Keys(yaml_node_t* map, Level level, std::string_view kind) {
  for (yaml_node_pair_t* p = map->data.mapping.pairs.start; p < map->data.mapping.pairs.top; ++p) {
    yaml_node_t* k = Node(p->key);
    if (k == nullptr) continue;
    if (!IsScalar(k)) {
      Add(k, "a key of " + std::string(LevelWords(level)) + " is not a name");
      continue;
    }
    std::string_view name = ScalarText(k);
    // A merge key is not checked against the table; the keys it brings in are read through Member.
    if (name == "<<" && k->data.scalar.style == YAML_PLAIN_SCALAR_STYLE) continue;  // a merge
    const RuleKey* key = FindRuleKey(level, name);
    if (key == nullptr) {
      // For "exprs" at the rule level the bound is max(1, 5/3) + 1 = 2 and "expr" is 1 edit away,
      // so the hint is "did you mean `expr`?".
      std::string_view near = NearestWord(name, RuleKeyNames(level));
      Add(k, "unknown key " + Quote(name) + " in " + std::string(LevelWords(level)),
          near.empty() ? std::string() : "did you mean " + Backquote(near) + "?");
      continue;
    }
    // The rule's kind is passed on so that alert-only keys can be refused in a recording rule.
    if (yaml_node_t* v = Node(p->value)) CheckValue(v, *key, kind);
  }
}

bool StructureWalker::CheckValue(yaml_node_t* v, const RuleKey& key, std::string_view kind) {
  std::string what = Quote(key.name);
  bool null = IsNull(v);
  switch (key.value) {
    case ValueKind::kAny:
      return true;
    case ValueKind::kText:
      // The names and the expression have messages of their own.
      if (IsScalar(v) || key.level == Level::kRule || key.name == "name") return true;
      Add(v, what + " is not a string");
      return false;
    case ValueKind::kDuration: {
      if (null) return true;
      uint64_t millis = 0;
      if (!IsScalar(v) || !compat::ParsePrometheusDuration(ScalarText(v), &millis)) {
        Add(v, what + " is not a duration" + (IsScalar(v) ? ": " + Quote(ScalarText(v)) : ""),
            kDurationHint);
        return false;
      }
      // Zero is allowed: a recording rule with `for: 0s` passes, while `for: 5m` is flagged. When
      // kind is "" (no kind, or both kinds), the rule is skipped.
      if (key.kinds == RuleKinds::kAlert && kind == "record" && millis != 0) {
        Add(v, what + " belongs to alerting rules, not to a recording rule");
        return false;
      }
      return true;
    }
    case ValueKind::kInteger:
      if (null || (IsScalar(v) && IsWholeNumber(ScalarText(v)))) return true;
      Add(v, what + " is not a whole number" + (IsScalar(v) ? ": " + Quote(ScalarText(v)) : ""));
      return false;
    case ValueKind::kList:
      // A null list, such as an empty `rules:`, is accepted.
      if (null || v->type == YAML_SEQUENCE_NODE) return true;
      Add(v, what + " is not a list");
      return false;
    case ValueKind::kMapping:
      // Null gets no exemption here, so an empty `spec:` is reported.
      if (v->type == YAML_MAPPING_NODE) return true;
      Add(v, what + " is not a mapping");
      return false;
    case ValueKind::kTextMap: {
      if (null) return true;
      if (v->type != YAML_MAPPING_NODE) {
        Add(v, what + " is not a mapping of names to values");
        return false;
      }
      bool labels = key.name == "labels";
      size_t entries = 0;
      for (yaml_node_pair_t* p = v->data.mapping.pairs.start; p < v->data.mapping.pairs.top; ++p) {
        yaml_node_t* k = Node(p->key);
        yaml_node_t* value = Node(p->value);
        if (k == nullptr) continue;
        // Counts the pairs whose key resolves: `annotations: {}` on a recording rule passes, but a
        // single entry is refused.
        ++entries;
        std::string_view name = IsScalar(k) ? ScalarText(k) : std::string_view();
        // This message is given instead of the name check.
        if (labels && name == "__name__") {
          Add(k, "the label \"__name__\" is the metric name: a rule cannot set it");
        } else if (!IsScalar(k) || !compat::IsPrometheusLabelName(name)) {
          Add(k,
              std::string("invalid ") + (labels ? "label" : "annotation") + " name " +
                  (IsScalar(k) ? Quote(name) : "(not a string)"),
              kLabelNameHint);
        }
        // A null value is a plain scalar and passes; only mappings and sequences are reported.
        if (value != nullptr && !IsScalar(value)) {
          Add(value, std::string("the ") + (labels ? "label " : "annotation ") + Quote(name) +
                         " does not hold a string");
        }
      }
      if (key.kinds == RuleKinds::kAlert && kind == "record" && entries > 0) {
        Add(v, what + " belongs to alerting rules, not to a recording rule");
        return false;
      }
      return true;
    }
  }
  return true;
}

void StructureWalker::Groups(yaml_node_t* groups) {
  if (IsNull(groups)) return;
  if (groups->type != YAML_SEQUENCE_NODE) return Add(groups, "\"groups\" is not a list");
  for (yaml_node_item_t* it = groups->data.sequence.items.start;
       it < groups->data.sequence.items.top && !over(); ++it) {
    Group(Node(*it));
  }
}

void StructureWalker::Group(yaml_node_t* g) {
  // Cleared first, so findings about a group that is not a mapping carry no earlier group's name.
  group_.clear(), kind_.clear(), name_.clear();
  if (g == nullptr) return;
  if (g->type != YAML_MAPPING_NODE) {
    return Add(g, "a group is not a mapping with \"name\" and \"rules\"");
  }
  ++out_->groups;
  yaml_node_t* name = Member(g, "name");
  // Set before Keys so that key findings carry the group name; a name that is not a scalar leaves
  // it empty.
  if (IsScalar(name)) group_ = ScalarText(name);
  // Charged each time the group is walked, so a group repeated through aliases costs its name each
  // time.
  Charge(group_.size());
  Keys(g, Level::kGroup);
  if (name == nullptr || !IsScalar(name)) {
    Add(g, "a group has no \"name\"");
  } else if (TextOf(name).empty()) {
    Add(name, "a group's \"name\" is empty");
  } else {
    size_t line = name->start_mark.line + 1;
    // Only the first line is kept, so a third copy also points back to the first.
    auto [it, added] = groupLines_.try_emplace(group_, line);
    if (!added) {
      Add(name, "the group name " + Quote(group_) + " is given twice (first at line " +
                    std::to_string(it->second) + ")");
    }
  }
  yaml_node_t* rules = Member(g, "rules");
  if (rules == nullptr || IsNull(rules)) return;  // a group may be empty
  // Keys has already reported rules that are not a list, through CheckValue's kList case.
  if (rules->type != YAML_SEQUENCE_NODE) return;  // told by Keys
  for (yaml_node_item_t* it = rules->data.sequence.items.start;
       it < rules->data.sequence.items.top && !over(); ++it) {
    RuleAt(Node(*it));
  }
}

void StructureWalker::RuleAt(yaml_node_t* r) {
  kind_.clear(), name_.clear();
  if (r == nullptr) return;
  if (r->type != YAML_MAPPING_NODE) return Add(r, "a rule is not a mapping");
  yaml_node_t* alert = Member(r, "alert");
  yaml_node_t* record = Member(r, "record");
  // A null `alert:` counts as absent: with `record: x` beside it, the rule is a recording rule.
  if (IsNull(alert)) alert = nullptr;
  if (IsNull(record)) record = nullptr;
  yaml_node_t* expr = Member(r, "expr");
  yaml_node_t* name = alert != nullptr ? alert : record;
  // For group "g", name "HighCPU" and a 20-byte expr, 1 + 7 + 20 = 28 bytes are charged.
  size_t size = group_.size() + (IsScalar(name) ? name->data.scalar.length : 0) +
                (IsScalar(expr) ? expr->data.scalar.length : 0);
  Charge(size);
  // Over budget, the rule is not checked or copied, and the loops above stop.
  if (over()) return;  // nothing of it is copied
  Rule rule;
  rule.group = group_;
  rule.offset = Offset(r);
  rule.kind = alert != nullptr ? "alert" : "record";
  if (IsScalar(name)) rule.name = ScalarText(name);
  kind_ = rule.kind;
  name_ = rule.name;
  // The findings of the rule's keys before those of the rule as a whole.
  Keys(r, Level::kRule, name == nullptr || (alert != nullptr && record != nullptr) ? "" : kind_);
  if (IsScalar(expr)) {
    rule.hasExpr = true;
    ScalarSource& s = rule.expr;
    s.value = ScalarText(expr);
    s.start = Offset(expr);
    // SourceOffset later uses start, end and style to map a byte of the value back to the file.
    s.end = file_.OffsetOf(expr->end_mark.line, expr->end_mark.column);
    // Any style other than the four quoted and block styles is read as plain.
    switch (expr->data.scalar.style) {
      case YAML_SINGLE_QUOTED_SCALAR_STYLE:
        s.style = ScalarStyle::kSingleQuoted;
        break;
      case YAML_DOUBLE_QUOTED_SCALAR_STYLE:
        s.style = ScalarStyle::kDoubleQuoted;
        break;
      case YAML_LITERAL_SCALAR_STYLE:
        s.style = ScalarStyle::kLiteral;
        break;
      case YAML_FOLDED_SCALAR_STYLE:
        s.style = ScalarStyle::kFolded;
        break;
      default:
        s.style = ScalarStyle::kPlain;
    }
  }
  // Built while the name is known; the expr findings below use it in their text, since the context
  // is cleared.
  std::string who = rule.kind + " " + (rule.name.empty() ? "(unnamed)" : rule.name);
  if (name == nullptr) {
    // Keeps this finding from being tagged with the kind "record" given above.
    kind_.clear();
    Add(r, "a rule has neither \"alert\" nor \"record\"");
  } else if (alert != nullptr && record != nullptr) {
    Add(r, "a rule has both \"alert\" and \"record\"");
  } else if (!IsScalar(name)) {
    Add(name, "the name of " + rule.kind + " is not a string");
  } else if (record != nullptr && !compat::IsPrometheusMetricName(rule.name)) {
    Add(name, "invalid recording rule name " + Quote(rule.name),
        "a recording rule's name is a metric name: letters, digits, `_` and `:`, not starting "
        "with a digit");
  }
  // These name the rule themselves.
  kind_.clear(), name_.clear();
  // A missing, null or blank expr leaves the rule out of out->rules. A non-scalar expr already has
  // hasExpr false.
  if (expr == nullptr || IsNull(expr)) {
    Add(r, who + " has no \"expr\"");
    rule.hasExpr = false;
  } else if (!IsScalar(expr)) {
    Add(expr, "the \"expr\" of " + who + " is not a string");
  } else if (rule.expr.value.find_first_not_of(" \t\r\n") == std::string::npos) {
    Add(expr, "the \"expr\" of " + who + " is empty");
    rule.hasExpr = false;
  }
  // The same rule twice: the same kind, name, labels and expression.
  if (rule.hasExpr && name != nullptr) {
    // Labels are sorted below, so `{a: 1, b: 2}` and `{b: 2, a: 1}` make the same key; non-scalar
    // or null parts count as "".
    std::vector<std::pair<std::string_view, std::string_view>> labels;
    yaml_node_t* l = Member(r, "labels");
    if (l != nullptr && l->type == YAML_MAPPING_NODE) {
      for (yaml_node_pair_t* p = l->data.mapping.pairs.start; p < l->data.mapping.pairs.top; ++p) {
        labels.emplace_back(TextOf(Node(p->key)), TextOf(Node(p->value)));
      }
    }
    std::sort(labels.begin(), labels.end());
    // The NUL separators keep name "ab" with label "c" distinct from name "a" with label "bc".
    std::string key = rule.kind + '\0' + rule.name + '\0';
    for (auto [k, v] : labels) {
      key.append(k).push_back('\0');
      key.append(v).push_back('\0');
    }
    key += rule.expr.value;
    // Kept by its hash: the file's expressions are not held twice.
    size_t line = r->start_mark.line + 1;
    // Only a hash and the first line are kept for each rule.
    auto [it, added] = ruleLines_.try_emplace(std::hash<std::string>()(key), line);
    // Restored so that the warning names the repeated rule.
    kind_ = rule.kind, name_ = rule.name;
    if (!added) {
      Add(r,
          "the same rule is given again, with the same labels and expression (first at line " +
              std::to_string(it->second) + ")",
          {}, Severity::kWarning);
    }
  }
  // A rule with an expression is kept even when its name or kind drew a finding.
  if (rule.hasExpr) out_->rules.push_back(std::move(rule));
  // Cleared so that later findings in the group do not inherit this rule.
  kind_.clear(), name_.clear();
}

}  // namespace promsplit::cli
