/*
 * Runs the check command over each rule file named on the command line: every input is read,
 * loaded as a rule file, and its file-level findings are reported before each rule's expr is split
 * and, with --prometheus, checked for what Prometheus refuses. Totals gathers counts across all
 * files, decides the exit status, and PrintSummary writes them once at the end. FindingsOutput is
 * told of a file by name before it is read, so a read failure can be reported against it, and
 * again with its text once read, so later findings carry places in it. One Outcome is shared by
 * every rule.
 */
#include "check.h"

#include <cstdio>
#include <string>
#include <vector>

#include "compat/prometheus_check.h"
#include "read_file.h"
#include "report.h"
#include "rules/findings_output.h"
#include "rules/rule_inputs.h"
#include "rules/rules_file.h"

namespace promsplit::cli {
namespace {

// Counts over all files. errors takes both failed splits and error-severity findings, while
// unreadable marks a file that could not be read or loaded, and it outranks errors in the exit
// status.
struct Totals {
  size_t files = 0, groups = 0, rules = 0, errors = 0, warnings = 0;
  bool unreadable = false;

  // Any severity other than kError counts as a warning.
  void Count(const Finding& f) { ++(f.severity == Severity::kError ? errors : warnings); }
};

// For example, Plural(1, "file", "files") gives "1 file" and Plural(0, "file", "files") gives "0
// files".
std::string Plural(size_t n, std::string_view one, std::string_view many) {
  std::string out = std::to_string(n);
  out += ' ';
  out += n == 1 ? one : many;
  return out;
}

// The summary on standard error, so that the findings on standard output
// stay what a program reads.
void PrintSummary(const Totals& t) {
  std::string s = "promsplit check: " + Plural(t.files, "file", "files") + ", " +
                  Plural(t.groups, "group", "groups") + ", " + Plural(t.rules, "rule", "rules") +
                  ": " + Plural(t.errors, "error", "errors") + ", " +
                  Plural(t.warnings, "warning", "warnings") + "\n";
  std::fputs(s.c_str(), stderr);
}

// The checks of one rule: its split, and with --prometheus what Prometheus
// refuses in it, each at its place in the file.
void CheckRule(const Options& opts, const FileText& file, const Rule& r, Outcome& o,
               FindingsOutput& report, Totals& totals, Output& out) {
  // Split writes into o, the one Outcome the caller passes for every rule.
  Split(r.expr.value, &o);
  if (opts.checkTree) {
    report.TreeHeader(r);
    if (o.ok) {
      // A copy with the tree format, so the tree is written without changing the caller's options.
      Options tree = opts;
      tree.format = Format::kTree;
      WriteSuccess(o, tree, {}, out);
    }
  }
  report.Rule(r, o);
  // A failed split counts as one error, and the Prometheus checks below run only on an expr that
  // split.
  if (!o.ok) ++totals.errors;
  if (!o.ok || !opts.checkPrometheus) return;
  for (const compat::CompatProblem& p : compat::CheckForPrometheus(r.expr.value)) {
    Finding f;
    // p.begin is a place within the expr; SourceOffset turns it into an offset in the whole file,
    // so the finding lands at its line and column there.
    f.offset = SourceOffset(file.text(), r.expr, p.begin);
    f.message = p.message;
    f.group = r.group;
    f.kind = r.kind;
    f.name = r.name;
    report.Report(f, p.begin);
    totals.Count(f);
  }
}

}  // namespace

int RunCheck(const Options& opts, Output& out) {
  Totals totals;
  Outcome o;
  FindingsOutput report(opts.checkFormat, out);
  for (const RuleInput& input : ExpandRuleInputs(opts.files)) {
    std::string name = DisplayName(input.path);
    report.File(name, nullptr);
    Finding failure;
    std::string text;
    // Either the input was already in error when expanded, or reading it failed; the expansion's
    // message takes precedence over the read's.
    if (!input.error.empty() || !ReadRuleFile(input.path, &text, &failure.message)) {
      if (!input.error.empty()) failure.message = input.error;
      report.Report(failure);
      totals.unreadable = true;
      continue;
    }
    ++totals.files;
    FileText file(std::move(text));
    report.File(name, &file);
    RulesFile rules;
    size_t offset = 0;
    if (!LoadRulesFile(file, &rules, &failure.message, &offset)) {
      // npos from the loader means no particular place, so the finding is pinned to the whole
      // file.
      failure.offset = offset == std::string::npos ? kWholeFile : offset;
      report.Report(failure);
      totals.unreadable = true;
      continue;
    }
    totals.groups += rules.groups;
    totals.rules += rules.rules.size();
    // A file with no YAML documents loads without error, so this warning is put first among its
    // findings.
    if (rules.documents == 0) {
      Finding empty;
      empty.severity = Severity::kWarning;
      empty.message = "the file holds no rules: it is empty";
      rules.findings.insert(rules.findings.begin(), empty);
    }
    for (const Finding& f : rules.findings) {
      report.Report(f);
      totals.Count(f);
    }
    for (const Rule& r : rules.rules) {
      CheckRule(opts, file, r, o, report, totals, out);
      // Stops at the first failed write to the output, before the summary, with status 1.
      if (out.failed()) return 1;
    }
  }
  PrintSummary(totals);
  // Unreadable files give 2 even when errors were also found.
  if (totals.unreadable) return 2;
  return totals.errors > 0 ? 1 : 0;
}

}  // namespace promsplit::cli
