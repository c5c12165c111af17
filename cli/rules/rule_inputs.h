// The rule files that check's arguments name: a file of any name as it is,
// "-" for standard input, and a directory for every *.yml and *.yaml file
// below it, in the order of their paths; and the reading of one.
#ifndef PROMSPLIT_CLI_RULES_RULE_INPUTS_H_
#define PROMSPLIT_CLI_RULES_RULE_INPUTS_H_

#include <string>
#include <vector>

namespace promsplit::cli {

struct RuleInput {
  std::string path;   // what to open ("-": standard input)
  std::string error;  // a directory that cannot be read: why ("" when fine)
};

std::vector<RuleInput> ExpandRuleInputs(const std::vector<std::string>& args);

// Reads one rule file into *text, decoded when it is UTF-16 (utf16.h).
// False with why in *why: "cannot read the file: REASON", or why it is not
// valid UTF-16.
bool ReadRuleFile(const std::string& path, std::string* text, std::string* why);

}  // namespace promsplit::cli

#endif  // PROMSPLIT_CLI_RULES_RULE_INPUTS_H_
