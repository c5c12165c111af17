/*
 * Resolves a FILE:NAME argument to one rule: it finds where FILE ends among the colons, reads and
 * loads the rule file, then matches rules by name, or by starting line when the name is all digits
 * and no rule has that name. When the file cannot be read or loaded, the diagnostic is a finding
 * placed in the file; every other failure gives a plain "promsplit:" line.
 */
#include "rule_lookup.h"

#include <sys/stat.h>

#include <vector>

#include "read_file.h"
#include "rules/findings_output.h"
#include "rules/rule_inputs.h"
#include "visible.h"

namespace promsplit::cli {
namespace {

bool IsFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool AllDigits(std::string_view s) {
  // Nine digits at most: a longer all-digit name is matched only as a name.
  if (s.empty() || s.size() > 9) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// "promsplit: PROBLEM", escaped for the terminal: the names in it are the
// command line's and the file's.
std::string Problem(std::string_view problem) {
  std::string out = "promsplit: ";
  AppendVisible(out, problem);
  out += '\n';
  return out;
}

// What the file holds where check would refuse it: a finding of its own.
std::string FileDiagnostic(const FoundRule& found, size_t offset, std::string message) {
  Finding f;
  f.offset = offset;
  f.message = std::move(message);
  std::string out;
  AppendHumanFinding(out, found.name, found.file.get(), f);
  return out;
}

}  // namespace

bool FindRule(std::string_view fileAndName, FoundRule* out, std::string* diagnostic) {
  // The first prefix that is a file, or standard input; the first that is
  // a directory, to say why it will not do.
  size_t colon = fileAndName.find(':');
  std::string directory;
  // Colons are tried from the left, so the shortest file prefix wins: for "a:b:c" with a file
  // "a:b" and no "a", FILE is "a:b" and NAME is "c".
  for (; colon != std::string_view::npos; colon = fileAndName.find(':', colon + 1)) {
    std::string path(fileAndName.substr(0, colon));
    if (path == "-" || IsFile(path)) break;
    // Only the first directory prefix is kept, to explain the failure when no prefix is a file.
    if (directory.empty() && IsDirectory(path)) directory = path;
  }
  if (colon == std::string_view::npos) {
    *diagnostic =
        Problem(directory.empty()
                    ? "--rule wants FILE:NAME, and no FILE of '" + std::string(fileAndName) +
                          "' is a file (before one of its colons)"
                    : "--rule names a rule of one file, and " + directory + " is a directory");
    return false;
  }
  std::string path(fileAndName.substr(0, colon));
  out->name = DisplayName(path);
  std::string_view name = fileAndName.substr(colon + 1);
  std::string text, message;
  if (!ReadRuleFile(path, &text, &message)) {
    *diagnostic = FileDiagnostic(*out, kWholeFile, std::move(message));
    return false;
  }
  out->file = std::make_unique<FileText>(std::move(text));
  RulesFile rules;
  size_t offset = 0;
  if (!LoadRulesFile(*out->file, &rules, &message, &offset)) {
    *diagnostic =
        FileDiagnostic(*out, offset == std::string::npos ? kWholeFile : offset, std::move(message));
    return false;
  }
  std::vector<const Rule*> found;
  for (const Rule& r : rules.rules) {
    if (r.name == name) found.push_back(&r);
  }
  // Lines are only a fallback: a rule whose name is digits is found by that name first.
  if (found.empty() && AllDigits(name)) {
    for (const Rule& r : rules.rules) {
      size_t line, column;
      out->file->PositionOf(r.offset, &line, &column);
      // The line is compared as decimal text, so "07" matches no rule.
      if (std::to_string(line) == name) found.push_back(&r);
    }
  }
  // Exactly one match with an expr succeeds; out->file stays with the rule for the diagnostics of
  // its split.
  if (found.size() == 1 && found[0]->hasExpr) {
    out->rule = *found[0];
    return true;
  }
  std::string problem;
  if (found.size() == 1) {
    problem = out->name + ": the rule '" + std::string(name) + "' has no expr";
  } else if (found.empty()) {
    problem = out->name + " has no rule named '" + std::string(name) + "'";
  } else {
    // Listing each match's line lets the user name one with FILE:LINE.
    problem = out->name + " has " + std::to_string(found.size()) + " rules named '" +
              std::string(name) + "', starting on lines";
    for (size_t k = 0; k < found.size(); ++k) {
      size_t line, column;
      out->file->PositionOf(found[k]->offset, &line, &column);
      problem += (k == 0 ? " " : ", ") + std::to_string(line);
    }
    problem += "; name one by its line: --rule " + path + ":LINE";
  }
  *diagnostic = Problem(problem);
  return false;
}

std::string RuleDiagnostic(const FoundRule& found, const Outcome& o) {
  std::string out;
  // SplitFailure maps the outcome's offset within the expr to a place in the file.
  AppendHumanFinding(out, found.name, found.file.get(), SplitFailure(*found.file, found.rule, o));
  return out;
}

}  // namespace promsplit::cli
