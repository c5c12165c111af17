// The structure of a rule file, checked as the server's rule loader checks
// it, from the keys of rule_keys.h: every key known at its level and of the
// kind of value it holds; a group with a name that no other group of the
// document has, its interval a duration and its limit a whole number; a
// rule with exactly one of alert and record, a recording rule named as a
// metric and without for, keep_firing_for or annotations, label and
// annotation names valid (and no __name__ label), durations in Prometheus'
// syntax, an expr that is not empty. A rule given twice (the same kind,
// name, labels and expression) is a warning.
#ifndef PROMSPLIT_CLI_RULES_STRUCTURE_H_
#define PROMSPLIT_CLI_RULES_STRUCTURE_H_

#include <yaml.h>

#include <cstddef>
#include <map>
#include <string>
#include <unordered_map>

#include "rules/file_text.h"
#include "rules/rule_keys.h"
#include "rules/rules_file.h"

namespace promsplit::cli {

// Walks the documents of one file into its rules and findings.
class StructureWalker {
 public:
  StructureWalker(const FileText& file, RulesFile* out);

  // Walks one document. False when the rules that aliases make of the file
  // went past its budget (see kExpansionPerByte): the file is not read.
  bool Document(yaml_document_t* doc);

  size_t budget() const { return budget_; }

 private:
  yaml_node_t* Node(int id) const { return yaml_document_get_node(doc_, id); }
  size_t Offset(const yaml_node_t* n) const;
  bool over() const { return spent_ > budget_; }
  void Charge(size_t bytes) { spent_ += bytes; }

  yaml_node_t* Member(yaml_node_t* map, std::string_view key, int depth = 0);
  // The document's own keys of a mapping at level: unknown ones, and
  // values of the wrong kind. kind: of a rule, "alert" or "record".
  void Keys(yaml_node_t* map, Level level, std::string_view kind = {});
  // Whether value is what key holds; a finding when it is not.
  bool CheckValue(yaml_node_t* value, const RuleKey& key, std::string_view kind);

  void Add(const yaml_node_t* at, std::string message, std::string hint = {},
           Severity severity = Severity::kError);
  void Groups(yaml_node_t* groups);
  void Group(yaml_node_t* g);
  void RuleAt(yaml_node_t* r);

  const FileText& file_;
  yaml_document_t* doc_ = nullptr;
  RulesFile* out_;
  // The rule being read, for the findings that belong to it.
  std::string group_, kind_, name_;
  // Group names of the document, and the rules of the file by what makes
  // two of them the same, with the line of the first.
  std::map<std::string, size_t> groupLines_;
  std::unordered_map<size_t, size_t> ruleLines_;
  const size_t budget_;
  size_t spent_ = 0;
};

}  // namespace promsplit::cli

#endif  // PROMSPLIT_CLI_RULES_STRUCTURE_H_
