// The keys of a rule file, level by level, as the rule-file format of
// Prometheus 2.42 defines them: what each key holds and, in a rule, which
// kind of rule it belongs to. A key that is not here is unknown (the server
// refuses the file); a PrometheusRule document wraps the same groups in
// the mapping under its body key (kResourceBodyKey).
#ifndef PROMSPLIT_CLI_RULES_RULE_KEYS_H_
#define PROMSPLIT_CLI_RULES_RULE_KEYS_H_

#include <string_view>
#include <vector>

namespace promsplit::cli {

// The key under which a PrometheusRule document holds its body, the
// mapping with the groups: the resource format's own word, which messages
// use as well.
inline constexpr std::string_view kResourceBodyKey = "spec";

enum class Level {
  kFile,          // the top of a rule file: groups
  kResource,      // the top of a PrometheusRule document: apiVersion, kind, metadata, its body
  kResourceBody,  // the body (kResourceBodyKey): groups
  kGroup,         // name, interval, limit, rules
  kRule,          // alert or record, expr, for, keep_firing_for, labels, annotations
};

enum class ValueKind {
  kAny,       // not looked at (a resource's metadata)
  kText,      // a scalar
  kDuration,  // a scalar in Prometheus' duration syntax ("5m", "1h30m")
  kInteger,   // a scalar holding a whole number
  kList,      // a sequence
  kMapping,   // a mapping
  kTextMap,   // a mapping of names to scalars (labels, annotations)
};

enum class RuleKinds { kBoth, kAlert, kRecord };

struct RuleKey {
  Level level;
  std::string_view name;
  ValueKind value;
  RuleKinds kinds = RuleKinds::kBoth;  // of a rule's key: the rules it belongs to
};

// The key name at level, or null.
const RuleKey* FindRuleKey(Level level, std::string_view name);

// The names of the keys of level.
std::vector<std::string_view> RuleKeyNames(Level level);

// "the file", "a group", ...: where a key stands, for messages.
std::string_view LevelWords(Level level);

}  // namespace promsplit::cli

#endif  // PROMSPLIT_CLI_RULES_RULE_KEYS_H_
