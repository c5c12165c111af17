// How check shows what it finds, in the three forms of --format:
//
//   human   a compiler's diagnostics: "FILE:LINE:COL: error: MESSAGE
//           (group G, alert A)", the line with a caret under the place, and
//           "FILE: note: HINT" when there is a hint
//   json    one object per line: per rule its file, group, kind, name,
//           line, expr and tree (the document) or error; per finding that
//           is not a rule's failure to split, its file (and rule) and an
//           "error" or "warning" object {message, line, column, hint}
//   github  workflow commands that CI annotates the file with:
//           "::error file=F,line=L,col=C::MESSAGE"
#ifndef PROMSPLIT_CLI_RULES_FINDINGS_OUTPUT_H_
#define PROMSPLIT_CLI_RULES_FINDINGS_OUTPUT_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "options.h"
#include "output.h"
#include "report.h"
#include "rules/file_text.h"
#include "rules/finding.h"
#include "rules/rules_file.h"

namespace promsplit::cli {

// The finding of a rule whose expression does not split, at its place in
// the file (the expression's start for an error that has none).
Finding SplitFailure(const FileText& file, const Rule& r, const Outcome& o);

// A finding as people see it: "NAME:LINE:COL: error: MESSAGE (group G,
// alert A)", the line with a caret under the place, then the hint as a
// note. Only "NAME: error: ..." for a finding of the whole file, or when
// file is null (it could not be read).
void AppendHumanFinding(std::string& out, std::string_view name, const FileText* file,
                        const Finding& f);

class FindingsOutput {
 public:
  FindingsOutput(CheckFormat format, Output& out) : format_(format), out_(out) {}

  // The file the next calls are about: its name as shown, and its text
  // (null when it could not be read).
  void File(std::string name, const FileText* file) {
    name_ = std::move(name);
    file_ = file;
  }

  // A finding at its offset in the file. exprOffset: for a finding within
  // a rule's expression, its byte offset there (for the JSON "offset").
  void Report(const Finding& f, size_t exprOffset = kNoOffset);

  // The outcome of splitting a rule's expression: in JSON the rule's
  // object, else the failure (nothing on success).
  void Rule(const cli::Rule& r, const Outcome& o);

  // check --tree: the rule's place, group and name, above its tree (and
  // an empty line between two rules).
  void TreeHeader(const cli::Rule& r);

 private:
  void Github(const Finding& f);
  void Json(const Finding& f, size_t exprOffset);

  CheckFormat format_;
  Output& out_;
  std::string name_;
  const FileText* file_ = nullptr;
  std::string text_;
  size_t trees_ = 0;
};

}  // namespace promsplit::cli

#endif  // PROMSPLIT_CLI_RULES_FINDINGS_OUTPUT_H_
