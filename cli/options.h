// The command line: what to read and how to print it.
#ifndef PROMSPLIT_CLI_OPTIONS_H_
#define PROMSPLIT_CLI_OPTIONS_H_

#include <optional>
#include <string>
#include <vector>

namespace promsplit::cli {

enum class Format { kJson, kPretty, kCode, kTree };

// check --format: diagnostics for people, JSON objects, or workflow
// commands that CI annotates files with.
enum class CheckFormat { kHuman, kJson, kGithub };

enum class Input {
  kQuery,  // the argument is the query
  kFile,   // -f FILE: the whole file is one query
  kLines,  // one query per line
  kNul,    // -0: queries separated by NUL bytes
  kJsonl,  // --jsonl: a JSON string or an object with "q" per line
  kCheck,  // check: rule files
};

struct Options {
  Input input = Input::kLines;
  Format format = Format::kJson;
  std::string query;               // kQuery
  std::string path = "-";          // kFile, kLines, kNul, kJsonl; "-" is standard input
  std::vector<std::string> files;  // kCheck
  CheckFormat checkFormat = CheckFormat::kHuman;  // check --format (--json)
  bool checkPrometheus = false;  // check --prometheus: what Prometheus 2.42 refuses too
  bool checkTree = false;        // check --tree: each rule's split tree
  bool facts = false;            // --facts: the facts beside the document
  bool kinds = false;            // --kinds: the tree shows each node's kind
  // --width N: the tree's leaves are cut to fit N columns (0: never);
  // unset, the terminal's width when stdout is one, else never.
  std::optional<size_t> width;
};

// Reads the arguments into *opts. Returns the exit status when the program
// is done (help, version, usage error), or nullopt to go on.
std::optional<int> ParseArgs(int argc, char** argv, Options* opts);

}  // namespace promsplit::cli

#endif  // PROMSPLIT_CLI_OPTIONS_H_
