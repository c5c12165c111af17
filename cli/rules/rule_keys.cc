/*
 * Holds one static table of the keys allowed at each level of a rule file, searched linearly by
 * level and name. FindRuleKey returns a pointer into that table, so the pointer stays valid for
 * the life of the program. RuleKeyNames lists one level's names in table order; these are the
 * candidates for "did you mean" hints. LevelWords gives the phrase that messages use for a level.
 */
#include "rules/rule_keys.h"

namespace promsplit::cli {
namespace {

// A name may appear at several levels ("groups" at kFile and kResourceBody), so a lookup needs
// both level and name. Entries without a fourth field apply to both kinds of rule. Table order
// breaks ties between equally near suggestions, because NearestWord keeps the first one.
constexpr RuleKey kRuleKeys[] = {
    {Level::kFile, "groups", ValueKind::kList},

    {Level::kResource, "apiVersion", ValueKind::kText},
    {Level::kResource, "kind", ValueKind::kText},
    {Level::kResource, "metadata", ValueKind::kAny},
    {Level::kResource, kResourceBodyKey, ValueKind::kMapping},
    {Level::kResourceBody, "groups", ValueKind::kList},

    {Level::kGroup, "name", ValueKind::kText},
    {Level::kGroup, "interval", ValueKind::kDuration},
    {Level::kGroup, "limit", ValueKind::kInteger},
    {Level::kGroup, "rules", ValueKind::kList},

    {Level::kRule, "alert", ValueKind::kText, RuleKinds::kAlert},
    {Level::kRule, "record", ValueKind::kText, RuleKinds::kRecord},
    {Level::kRule, "expr", ValueKind::kText},
    {Level::kRule, "for", ValueKind::kDuration, RuleKinds::kAlert},
    {Level::kRule, "keep_firing_for", ValueKind::kDuration, RuleKinds::kAlert},
    {Level::kRule, "labels", ValueKind::kTextMap},
    {Level::kRule, "annotations", ValueKind::kTextMap, RuleKinds::kAlert},
};

}  // namespace

const RuleKey* FindRuleKey(Level level, std::string_view name) {
  for (const RuleKey& k : kRuleKeys) {
    // The match is exact and case-sensitive: "Expr" is not found at the rule level and is reported
    // as unknown.
    if (k.level == level && k.name == name) return &k;
  }
  return nullptr;
}

std::vector<std::string_view> RuleKeyNames(Level level) {
  std::vector<std::string_view> names;
  for (const RuleKey& k : kRuleKeys) {
    if (k.level == level) names.push_back(k.name);
  }
  return names;
}

std::string_view LevelWords(Level level) {
  switch (level) {
    case Level::kFile:
      return "the file";
    case Level::kResource:
      return "a PrometheusRule";
    case Level::kResourceBody:
      return "a PrometheusRule's spec";
    case Level::kGroup:
      return "a group";
    case Level::kRule:
      return "a rule";
  }
  // The switch covers all five enumerators, so only a value outside them reaches this line.
  return "";
}

}  // namespace promsplit::cli
