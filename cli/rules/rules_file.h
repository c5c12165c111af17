// A rule file read with libyaml: the usual layout
//
//   groups:
//     - name: G
//       rules:
//         - alert: NAME      (or record: NAME)
//           expr: QUERY      (a plain, quoted or block scalar)
//
// in one YAML document or several, or the same groups in the body of
// Kubernetes PrometheusRule documents (see rule_keys.h). Every expr keeps where its scalar
// stands in the file, so that a place in the expression can be traced back
// to a line and column of the file; what is wrong with the layout (see
// structure.h) comes back as findings.
#ifndef PROMSPLIT_CLI_RULES_RULES_FILE_H_
#define PROMSPLIT_CLI_RULES_RULES_FILE_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "rules/file_text.h"
#include "rules/finding.h"
#include "rules/scalar_source.h"

namespace promsplit::cli {

struct Rule {
  std::string group;
  std::string kind;  // "alert" or "record"
  std::string name;
  size_t offset = 0;  // where the rule's mapping starts
  bool hasExpr = false;
  ScalarSource expr;
};

struct RulesFile {
  std::vector<Rule> rules;
  std::vector<Finding> findings;
  size_t groups = 0;
  size_t documents = 0;  // documents that hold anything
};

// What reading a rule file may cost beyond the file itself. Aliases let a
// few bytes stand for a rule, a list of rules or a group again and again:
// the rules they expand to (each rule's text, each mapping entry looked at
// 16 bytes) may hold at most kExpansionPerByte times the file plus
// kExpansionBase bytes. And the YAML library takes time quadratic in the
// depth of nested flow collections (`{a: {a: …}}`), so the load stops at
// the first one deeper than kMaxFlowDepth.
inline constexpr size_t kExpansionPerByte = 16;
inline constexpr size_t kExpansionBase = size_t{1} << 20;
inline constexpr size_t kMaxFlowDepth = 100;

// Reads the rule file in file. False when it cannot be read as one: not
// valid YAML, nested too deeply, or aliased past the bound above, with why
// in *message and where it stands in *offset (std::string::npos: nowhere
// in particular).
//
// Merge keys (`<<: *base`, or a list of such) are resolved as the rule
// loader of the monitoring server resolves them: a key given in the
// mapping itself wins over a merged one, and earlier mappings of a list win
// over later ones. A key given twice in one mapping, anywhere in the file,
// is an error, as that loader refuses it.
bool LoadRulesFile(const FileText& file, RulesFile* out, std::string* message, size_t* offset);

}  // namespace promsplit::cli

#endif  // PROMSPLIT_CLI_RULES_RULES_FILE_H_
