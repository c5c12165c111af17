/*
 * Holds the help texts of the three commands and prints them, along with the version and usage
 * errors. PrintHelp writes "usage: " and the command's usage lines, then the command's help body.
 * For the main command it writes all three commands' usages, the later ones indented by kMore to
 * line up under the first. UsageError prefixes the problem with the command's name from Name. Help
 * and version return 0 and a usage error returns 2, the statuses the help texts give.
 */
#include "usage.h"

#include <cstdio>
#include <string>

#include "visible.h"

namespace promsplit::cli {
namespace {

// Each command's usage lines, after "usage: " (or as many spaces under it).
constexpr char kSplitUsage[] =
    "promsplit [--pretty | --code | --tree [--kinds] [--width N]] [--facts]\n"
    "                 [QUERY | -f FILE | --jsonl [FILE] | -0 [FILE] | -]\n";
// Each continuation line is indented by the width of "usage: " plus the command's name and a
// space, so its options line up under those of the first line: 17 spaces for "promsplit", 25 for
// "promsplit explain".
constexpr char kCheckUsage[] =
    "promsplit check [--prometheus] [--format human|json|github | --tree] FILE|DIR|-...\n";
constexpr char kExplainUsage[] =
    "promsplit explain --server URL [--time T] [--range DURATION --step STEP]\n"
    "                         [--header 'Name: value']... [--timeout SECONDS] [--json]\n"
    "                         (QUERY | - | -f FILE | --rule FILE:NAME)\n";
// Seven spaces, the width of "usage: ", so a usage printed after another lines up under it; the
// continuation lines of each usage already count those seven columns.
constexpr char kMore[] = "       ";

// The raw string starts with a line break, so a blank line separates the usage lines from the help
// body, and it ends with one, so the output ends with a newline.
constexpr char kSplitHelp[] = R"(
Prints the split tree of a query as the library's JSON document.

  promsplit QUERY          one query; a failure prints where it stopped on stderr
  promsplit -f FILE        the whole of FILE is one query (lines and # comments
                           kept); also --file FILE
  promsplit [-]            one query per line of standard input, one result per line
  promsplit --jsonl [FILE] JSON Lines: each line a JSON string, or an object whose
                           "q" is the query (its other members come back as "input")
  promsplit -0 [FILE]      queries separated by NUL bytes (find -print0, xargs -0);
                           also --null
  promsplit check ...      checks rule files as the server loads them and splits
                           every expr (promsplit check --help)
  promsplit explain ...    evaluates every node on a server and tells which part
                           holds (promsplit explain --help)

Of many queries (lines, --jsonl, -0), a failed one gives {"error": MESSAGE,
"offset": N, "line": L, "column": C, "hint": HINT} (byte offset, 1-based line
and column in characters where the parse stopped, or of the construct at
fault, null when the error has no place; a hint in plain words, or null) and
the others go on; with --code an empty line and the diagnostic on stderr, with
--tree the diagnostic in place of the tree.

  --pretty       indent the document (2 spaces)
  --code         print only the canonical text of each query (a formatter)
  --tree         draw the split tree as an outline
  --kinds        (--tree) show what each node is: [selector], [function], ...
  --width N      (--tree) cut leaves to fit N columns; 0 never cuts; by
                 default the terminal's width, and no cut when stdout is
                 not a terminal
  --facts        add to each document the member "facts": per node, in
                 pre-order, its kind, span (byte offsets), metrics and bool
  -h, --help     print this help
  -V, --version  print the version
  --             the next argument is the query, even if it starts with -

--width and --file also take their value after "=" (--width=100).

Exit status: 0 when every query split, 1 when any failed (or stdout could not
be written), 2 on a usage error or an input that cannot be read.
)";

// Laid out like kSplitHelp: a leading blank line, the options, then the exit statuses.
constexpr char kCheckHelp[] = R"(
Checks rule files as the server's rule loader checks them, and splits every
expr: groups: with name: and rules:, each rule alert: or record: with expr:,
in one YAML document or several (---), or as the spec.groups of Kubernetes
PrometheusRule documents. A DIR stands for every *.yml and *.yaml file below
it, - for standard input. Each finding is reported at its line and column in
the file; a summary (files, groups, rules, errors, warnings) goes to stderr.

  --prometheus   also what Prometheus 2.42 refuses in an expression: its
                 functions and their argument types, and none of this
                 dialect's own constructs (WITH, limit, ...)
  --format F     human: diagnostics, the default; json: one object per rule
                 and per other finding; github: workflow commands that
                 annotate the file in a CI run (--format=F too)
  --json         the same as --format json
  --tree         each rule's place, group and name above its split tree
  -h, --help     print this help
  -V, --version  print the version
  --             the next arguments are files, even if they start with -

Exit status: 0 when there is no error (warnings aside), 1 when there is one
(or stdout could not be written), 2 on a usage error or a file that cannot be
read or is not valid YAML.
)";

// Laid out like kSplitHelp: a leading blank line, the options, then the exit statuses.
constexpr char kExplainHelp[] = R"(
Evaluates every node of the query's split tree on a Prometheus-compatible
server (its HTTP query API) and shows what each part answered: the number of
series and the range of their values, and for the split operators what the
step did (how many series a comparison kept, how many found a match on the
other side, which on(...) labels matched nothing, which side emptied the
result), with a verdict on top. Requests go to URL only, at most 4 at once;
at most 200 nodes are sent.

  --server URL        the server's base URL (http:// or https://)
  --time T            evaluate at T (Unix seconds or RFC 3339); default now
  --range DURATION    evaluate at every STEP over DURATION before T (5m, 1h30m)
  --step STEP         and show each node's series count as a chart
  --header 'N: V'     send this header with every request (repeatable), e.g.
                      'Authorization: Bearer TOKEN'
  --timeout SECONDS   the longest wait for one node's answer (default 30)
  --json              the library's document with a "result" in every node
  -                   the query is standard input
  -f, --file FILE     the whole of FILE is the query
  --rule FILE:NAME    the expr of the rule NAME (an alert's or a record's
                      name, or the line where the rule starts) of the rule
                      file FILE, read as check reads it; FILE - is standard
                      input
  -h, --help          print this help
  -V, --version       print the version
  --                  the next argument is the query, even if it starts with -

Options with a value also take it after "=" (--server=URL).

Exit status: 0 when every node was answered, 1 when the query does not split
or the server did not answer a node (or stdout could not be written), 2 on a
usage error, an input that cannot be read, or a server that cannot be reached.
)";

// The prefix of usage errors, and the command named in their "see ... --help".
std::string_view Name(Command command) {
  switch (command) {
    case Command::kSplit:
      return "promsplit";
    case Command::kCheck:
      return "promsplit check";
    case Command::kExplain:
      return "promsplit explain";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so a new
  // enumerator left out of it draws a compiler warning.
  return "promsplit";
}

}  // namespace

int PrintHelp(Command command) {
  std::string text = "usage: ";
  switch (command) {
    case Command::kSplit:
      // The commands' usage, then the splitting's own help.
      text += kSplitUsage;
      text += kMore;
      text += kCheckUsage;
      text += kMore;
      text += kExplainUsage;
      text += kSplitHelp;
      break;
    case Command::kCheck:
      text += kCheckUsage;
      text += kCheckHelp;
      break;
    case Command::kExplain:
      text += kExplainUsage;
      text += kExplainHelp;
      break;
  }
  // The whole text is built first and then written to stdout in one call.
  std::fputs(text.c_str(), stdout);
  return 0;
}

int PrintVersion() {
  // PROMSPLIT_VERSION must expand to a string literal, since it is joined to the others when
  // compiling.
  std::fputs("promsplit " PROMSPLIT_VERSION "\n", stdout);
  return 0;
}

int UsageError(Command command, std::string_view problem) {
  // For example, UsageError(Command::kCheck, "unknown option '--x'") prints "promsplit check:
  // unknown option '--x' (see promsplit check --help)".
  std::string line(Name(command));
  line += ": ";
  // Only the problem is escaped, since it may quote the user's arguments; the names are constants.
  AppendVisible(line, problem);
  line += " (see ";
  line += Name(command);
  line += " --help)\n";
  std::fputs(line.c_str(), stderr);
  return 2;
}

}  // namespace promsplit::cli
