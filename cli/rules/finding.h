// What checking a rule file finds: an error (Prometheus would refuse the
// file, or the expression does not split) or a warning, at a byte offset of
// the file, with the rule or group it belongs to.
#ifndef PROMSPLIT_CLI_RULES_FINDING_H_
#define PROMSPLIT_CLI_RULES_FINDING_H_

#include <cstddef>
#include <string>

namespace promsplit::cli {

enum class Severity { kError, kWarning };

// An offset that stands for the file as a whole.
inline constexpr size_t kWholeFile = static_cast<size_t>(-1);

struct Finding {
  Severity severity = Severity::kError;
  size_t offset = kWholeFile;
  std::string message;
  std::string hint;   // a fix in plain words, or ""
  std::string group;  // the group it belongs to, or ""
  std::string kind;   // "alert" or "record" when it belongs to a rule, else ""
  std::string name;   // the rule's name
};

}  // namespace promsplit::cli

#endif  // PROMSPLIT_CLI_RULES_FINDING_H_
