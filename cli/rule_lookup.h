// One rule of a rule file, named on the command line as FILE:NAME (an
// alert's or a recording rule's name) or FILE:LINE (the line where the rule
// starts, as check --json gives it, for names that several rules share).
// FILE may itself hold colons (and rule names often do): FILE is the
// shortest prefix before a colon that names a file, or "-" for standard
// input. The file is read as check reads it: several YAML documents,
// PrometheusRule documents, UTF-16.
#ifndef PROMSPLIT_CLI_RULE_LOOKUP_H_
#define PROMSPLIT_CLI_RULE_LOOKUP_H_

#include <memory>
#include <string>
#include <string_view>

#include "report.h"
#include "rules/rules_file.h"

namespace promsplit::cli {

struct FoundRule {
  std::string name;  // the file as diagnostics name it ("<stdin>" for "-")
  std::unique_ptr<FileText> file;
  Rule rule;
};

// Finds the rule that fileAndName (FILE:NAME) names. False with the lines
// to print on stderr in *diagnostic when the file is missing or is not a
// rule file (as check reports it), or when no rule or more than one has
// that name.
bool FindRule(std::string_view fileAndName, FoundRule* out, std::string* diagnostic);

// The diagnostic of the rule's expr that failed to split, at its line and
// column in the file, as check gives it.
std::string RuleDiagnostic(const FoundRule& found, const Outcome& o);

}  // namespace promsplit::cli

#endif  // PROMSPLIT_CLI_RULE_LOOKUP_H_
