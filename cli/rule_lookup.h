// One rule of a rule file, named on the command line as FILE:NAME (an
// alert's or a recording rule's name) or FILE:LINE (the line where the rule
// starts, as check --json gives it, for names that several rules share).
// FILE may itself hold colons (and rule names often do): FILE is the
// shortest prefix before a colon that names a file.
#ifndef PROMSPLIT_CLI_RULE_LOOKUP_H_
#define PROMSPLIT_CLI_RULE_LOOKUP_H_

#include <memory>
#include <string>
#include <string_view>

#include "report.h"
#include "rules/rules_file.h"

namespace promsplit::cli {

struct FoundRule {
  std::string path;
  std::unique_ptr<FileText> file;
  Rule rule;
};

// Finds the rule of spec. False with the problem in *problem (the file is
// missing or not a rule file, no rule or more than one has that name).
bool FindRule(std::string_view spec, FoundRule* out, std::string* problem);

// The diagnostic of the rule's expr that failed to split, at its line and
// column in the file.
std::string RuleDiagnostic(const FoundRule& found, const Outcome& o);

}  // namespace promsplit::cli

#endif  // PROMSPLIT_CLI_RULE_LOOKUP_H_
