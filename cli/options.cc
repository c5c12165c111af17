/*
 * Turns the command line into Options, or into an exit status when the run ends while parsing:
 * help, version or a usage error. A first argument "check" hands everything to ParseCheck, which
 * gathers rule files and the check flags. Otherwise ParseArgs reads exactly one input (a query
 * argument, -f FILE, or a FILE after --jsonl or -0) and the output flags. Both test how flags
 * combine only after their loop, so flags may come in any order.
 */
#include "options.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "usage.h"
#include "visible.h"

namespace promsplit::cli {
namespace {

// A usage error of the command, with the argument it is about.
int Usage(Command command, std::string_view problem, std::string_view arg = {}) {
  std::string text(problem);
  if (!arg.empty()) {
    text += " '";
    text += arg;
    text += "'";
  }
  return UsageError(command, text);
}

// Only a regular file counts; a directory, a missing path or any stat failure gives false.
bool IsFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<int> ParseCheck(int argc, char** argv, Options* opts) {
  opts->input = Input::kCheck;
  bool optionsDone = false, formatGiven = false;
  // Arguments start at 2, past argv[1], which is "check".
  for (int i = 2; i < argc; ++i) {
    std::string_view arg = argv[i];
    // A lone - and anything after -- are file names too, even one that starts with -.
    if (optionsDone || arg == "-" || !arg.starts_with("-")) {
      opts->files.emplace_back(arg);
    } else if (arg == "--") {
      optionsDone = true;
    } else if (arg == "--json") {
      opts->checkFormat = CheckFormat::kJson, formatGiven = true;
    } else if (arg == "--format" || arg.starts_with("--format=")) {
      std::string_view value;
      if (arg.starts_with("--format=")) {
        // 9 is the length of "--format=", so "--format=json" leaves "json"; "--format=" leaves an
        // empty value, which is refused below.
        value = arg.substr(9);
      } else if (i + 1 < argc) {
        value = argv[++i];
      } else {
        return Usage(Command::kCheck, "--format needs human, json or github");
      }
      if (value == "human") {
        opts->checkFormat = CheckFormat::kHuman;
      } else if (value == "json") {
        opts->checkFormat = CheckFormat::kJson;
      } else if (value == "github") {
        opts->checkFormat = CheckFormat::kGithub;
      } else {
        return Usage(Command::kCheck, "--format is human, json or github, not", value);
      }
      formatGiven = true;
    } else if (arg == "--prometheus") {
      opts->checkPrometheus = true;
    } else if (arg == "--tree") {
      opts->checkTree = true;
    } else if (arg == "-h" || arg == "--help") {
      return PrintHelp(Command::kCheck);
    } else if (arg == "-V" || arg == "--version") {
      return PrintVersion();
    } else {
      return Usage(Command::kCheck, "unknown option", arg);
    }
  }
  if (opts->files.empty()) return Usage(Command::kCheck, "no rule file given");
  // Only an explicit format other than human is refused with --tree: no --format, or --format
  // human, passes, in either order.
  if (opts->checkTree && formatGiven && opts->checkFormat != CheckFormat::kHuman) {
    return Usage(Command::kCheck, "--tree draws for people: it goes with no other --format");
  }
  return std::nullopt;
}

}  // namespace

std::optional<int> ParseArgs(int argc, char** argv, Options* opts) {
  // check must be the first argument; anywhere else it is read as the query.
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
      if (haveInput)
        return Usage(Command::kSplit, "more than one query; quote the query as one argument");
      haveInput = true;
      // A bare - sets no input, so the default stays: kLines from path "-", one query per line of
      // standard input.
      if (optionsDone || arg != "-") {
        opts->input = Input::kQuery;
        opts->query = std::string(arg);
        // Remembered so that the is-a-file note at the end is not given for a query written after
        // --.
        afterDashes = optionsDone;
      }
      continue;
    }
    if (arg == "--") {
      optionsDone = true;
    } else if (arg == "--pretty") {
      // Each format flag counts, a repeated one too, so "--tree --tree" is refused after the loop.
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
        return Usage(Command::kSplit, "--width needs a number of columns");
      }
      size_t n = 0;
      // The whole value must be decimal digits: "80x", "-1", an empty value and one past size_t
      // all fail.
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
      if (ec != std::errc() || end != value.data() + value.size()) {
        return Usage(Command::kSplit, "--width needs a number of columns, not", value);
      }
      // 0 is kept as a given width (never cut), distinct from no --width at all.
      opts->width = n;
    } else if (arg == "-f" || arg == "--file" || arg.starts_with("--file=")) {
      if (haveInput || batchFile) return Usage(Command::kSplit, "more than one input");
      if (arg.starts_with("--file=")) {
        opts->path = std::string(arg.substr(7));
      } else if (i + 1 < argc) {
        opts->path = argv[++i];
      } else {
        return Usage(Command::kSplit, "-f needs a FILE");
      }
      opts->input = Input::kFile;
      haveInput = true;
    } else if (arg == "--jsonl" || arg == "-0" || arg == "--null") {
      if (haveInput || batchFile) return Usage(Command::kSplit, "more than one input");
      // -0 and --null both mean NUL-separated queries.
      opts->input = arg == "--jsonl" ? Input::kJsonl : Input::kNul;
      batchFile = true;
    } else if (arg == "-h" || arg == "--help") {
      return PrintHelp(Command::kSplit);
    } else if (arg == "-V" || arg == "--version") {
      return PrintVersion();
    } else {
      std::string problem = "unknown option '" + std::string(arg) +
                            "'; a query that starts with - goes after --: promsplit -- '" +
                            std::string(arg) + "'";
      return UsageError(Command::kSplit, problem);
    }
  }
  if (formats > 1) return Usage(Command::kSplit, "--pretty, --code and --tree exclude each other");
  // width is optional, so any --width, even 0, needs --tree.
  if ((opts->kinds || opts->width) && opts->format != Format::kTree) {
    return Usage(Command::kSplit, "--kinds and --width go with --tree");
  }
  // Format::kJson is the default, so --facts alone passes; with --code or --tree it is refused.
  if (opts->facts && opts->format != Format::kJson && opts->format != Format::kPretty) {
    return Usage(Command::kSplit, "--facts goes with the JSON output (alone or with --pretty)");
  }
  // Only a note: the argument is still split as query text, and parsing goes on.
  if (opts->input == Input::kQuery && !afterDashes && IsFile(opts->query)) {
    std::string note = "promsplit: note: '";
    AppendVisible(note, opts->query);
    note +=
        "' is a file; to split what it holds use -f FILE (the whole file is one query), or "
        "--jsonl FILE or -0 FILE (many queries)\n";
    std::fputs(note.c_str(), stderr);
  }
  return std::nullopt;
}

}  // namespace promsplit::cli
