#include "options.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdio>
#include <string_view>

namespace promsplit::cli {
namespace {

constexpr char kUsage[] =
    "usage: promsplit [--pretty | --code | --tree [--kinds] [--width N]] [--facts]\n"
    "                 [QUERY | -f FILE | --jsonl [FILE] | -0 [FILE] | -]\n"
    "       promsplit check [--prometheus] [--format human|json|github | --tree] FILE|DIR|-...\n"
    "       promsplit explain --server URL [--time T] [--range DURATION --step STEP] [--json] "
    "QUERY\n";

constexpr char kHelp[] = R"(
Prints the split tree of a query as the library's JSON document.

  promsplit QUERY          one query; a failure prints where it stopped on stderr
  promsplit -f FILE        the whole of FILE is one query (lines and # comments kept)
  promsplit [-]            one query per line of standard input, one result per line
  promsplit --jsonl [FILE] JSON Lines: each line a JSON string, or an object whose
                           "q" is the query (its other members come back as "input")
  promsplit -0 [FILE]      queries separated by NUL bytes (find -print0, xargs -0)
  promsplit check FILE...  checks rule files (groups: rules: expr:, also
                           PrometheusRule documents) as the server loads them;
                           a DIR for every *.yml and *.yaml below it
  promsplit explain ...    evaluates every node on a server and tells which part
                           holds (promsplit explain --help)

A failed query gives {"error": MESSAGE, "offset": N, "line": L, "column": C,
"hint": HINT} (byte offset, 1-based line and column in characters where the
parse stopped, or of the construct at fault, null when the error has no
place; a hint in plain words, or null) and the others go on.

  --pretty      indent the document (2 spaces)
  --code        print only the canonical text of each query (a formatter)
  --tree        draw the split tree as an outline
  --kinds       (--tree) show what each node is: [selector], [function], ...
  --width N     (--tree) cut leaves to fit N columns; 0 never cuts; by
                default the terminal's width, and no cut when stdout is
                not a terminal
  --facts       add to each document the member "facts": per node, in
                pre-order, its kind, span (byte offsets), metrics and bool
  --prometheus  (check) also what Prometheus 2.42 refuses in expressions:
                its functions and their argument types, and none of this
                dialect's own constructs (WITH, limit, ...)
  --format F    (check) human (diagnostics), json (one object per rule and
                per finding; --json is the same) or github (annotations)
  --tree        (check) each rule's place, group and name above its tree
  -h, --help    print this help
  -V, --version print the version
  --            the next argument is the query, even if it starts with -

Exit status: 0 when every query split (check: no error, warnings aside), 1
when any failed, 2 on a usage error or an input that cannot be read (a
missing file, invalid YAML).
)";

int Usage(const char* problem, std::string_view arg = {}) {
  std::fprintf(stderr, "promsplit: %s", problem);
  if (!arg.empty()) std::fprintf(stderr, " '%.*s'", static_cast<int>(arg.size()), arg.data());
  std::fprintf(stderr, "\n%s", kUsage);
  return 2;
}

bool IsFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<int> ParseCheck(int argc, char** argv, Options* opts) {
  opts->input = Input::kCheck;
  bool optionsDone = false, formatGiven = false;
  for (int i = 2; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (optionsDone || arg == "-" || !arg.starts_with("-")) {
      opts->files.emplace_back(arg);
    } else if (arg == "--") {
      optionsDone = true;
    } else if (arg == "--json") {
      opts->checkFormat = CheckFormat::kJson, formatGiven = true;
    } else if (arg == "--format" || arg.starts_with("--format=")) {
      std::string_view value;
      if (arg.starts_with("--format=")) {
        value = arg.substr(9);
      } else if (i + 1 < argc) {
        value = argv[++i];
      } else {
        return Usage("--format needs human, json or github");
      }
      if (value == "human") {
        opts->checkFormat = CheckFormat::kHuman;
      } else if (value == "json") {
        opts->checkFormat = CheckFormat::kJson;
      } else if (value == "github") {
        opts->checkFormat = CheckFormat::kGithub;
      } else {
        return Usage("--format is human, json or github, not", value);
      }
      formatGiven = true;
    } else if (arg == "--prometheus") {
      opts->checkPrometheus = true;
    } else if (arg == "--tree") {
      opts->checkTree = true;
    } else if (arg == "-h" || arg == "--help") {
      std::printf("%s%s", kUsage, kHelp);
      return 0;
    } else {
      return Usage("unknown option", arg);
    }
  }
  if (opts->files.empty()) return Usage("check needs at least one rule file");
  if (opts->checkTree && formatGiven && opts->checkFormat != CheckFormat::kHuman) {
    return Usage("check --tree draws for people: it goes with no other --format");
  }
  return std::nullopt;
}

}  // namespace

std::optional<int> ParseArgs(int argc, char** argv, Options* opts) {
  if (argc > 1 && std::string_view(argv[1]) == "check") return ParseCheck(argc, argv, opts);
  int formats = 0;
  bool optionsDone = false, haveInput = false, batchFile = false, afterDashes = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    bool option = !optionsDone && arg.starts_with("-") && arg != "-";
    if (!option) {
      // A FILE after --jsonl or -0, else the query (or - for stdin).
      if (batchFile && !haveInput) {
        opts->path = std::string(arg);
        haveInput = true;
        continue;
      }
      if (haveInput) return Usage("more than one query; quote the query as one argument");
      haveInput = true;
      if (optionsDone || arg != "-") {
        opts->input = Input::kQuery;
        opts->query = std::string(arg);
        afterDashes = optionsDone;
      }
      continue;
    }
    if (arg == "--") {
      optionsDone = true;
    } else if (arg == "--pretty") {
      opts->format = Format::kPretty, ++formats;
    } else if (arg == "--code") {
      opts->format = Format::kCode, ++formats;
    } else if (arg == "--tree") {
      opts->format = Format::kTree, ++formats;
    } else if (arg == "--kinds") {
      opts->kinds = true;
    } else if (arg == "--facts") {
      opts->facts = true;
    } else if (arg == "--width" || arg.starts_with("--width=")) {
      std::string_view value;
      if (arg.starts_with("--width=")) {
        value = arg.substr(8);
      } else if (i + 1 < argc) {
        value = argv[++i];
      } else {
        return Usage("--width needs a number of columns");
      }
      size_t n = 0;
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
      if (ec != std::errc() || end != value.data() + value.size()) {
        return Usage("--width needs a number of columns, not", value);
      }
      opts->width = n;
    } else if (arg == "-f" || arg == "--file" || arg.starts_with("--file=")) {
      if (haveInput || batchFile) return Usage("more than one input");
      if (arg.starts_with("--file=")) {
        opts->path = std::string(arg.substr(7));
      } else if (i + 1 < argc) {
        opts->path = argv[++i];
      } else {
        return Usage("-f needs a FILE");
      }
      opts->input = Input::kFile;
      haveInput = true;
    } else if (arg == "--jsonl" || arg == "-0" || arg == "--null") {
      if (haveInput || batchFile) return Usage("more than one input");
      opts->input = arg == "--jsonl" ? Input::kJsonl : Input::kNul;
      batchFile = true;
    } else if (arg == "-h" || arg == "--help") {
      std::printf("%s%s", kUsage, kHelp);
      return 0;
    } else if (arg == "-V" || arg == "--version") {
      std::printf("promsplit %s\n", PROMSPLIT_VERSION);
      return 0;
    } else {
      std::fprintf(stderr,
                   "promsplit: unknown option '%.*s' (a query that starts with - goes after "
                   "--: promsplit -- '%.*s')\n%s",
                   static_cast<int>(arg.size()), arg.data(), static_cast<int>(arg.size()),
                   arg.data(), kUsage);
      return 2;
    }
  }
  if (formats > 1) return Usage("--pretty, --code and --tree exclude each other");
  if ((opts->kinds || opts->width) && opts->format != Format::kTree) {
    return Usage("--kinds and --width go with --tree");
  }
  if (opts->facts && opts->format != Format::kJson && opts->format != Format::kPretty) {
    return Usage("--facts goes with the JSON output (alone or with --pretty)");
  }
  if (opts->input == Input::kQuery && !afterDashes && IsFile(opts->query)) {
    std::fprintf(stderr,
                 "promsplit: note: '%s' is a file; to split what it holds use -f FILE (the "
                 "whole file is one query), or --jsonl FILE or -0 FILE (many queries)\n",
                 opts->query.c_str());
  }
  return std::nullopt;
}

}  // namespace promsplit::cli
