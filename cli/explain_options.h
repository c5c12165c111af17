// The command line of promsplit explain:
//
//   promsplit explain --server URL [--time T] [--range DURATION --step STEP]
//                     [--header 'Name: value']... [--timeout SECONDS] [--json]
//                     (QUERY | -f FILE | --rule FILE:NAME)
#ifndef PROMSPLIT_CLI_EXPLAIN_OPTIONS_H_
#define PROMSPLIT_CLI_EXPLAIN_OPTIONS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "query_api.h"

namespace promsplit::cli {

struct ExplainOptions {
  enum class Source { kNone, kQuery, kFile, kRule };
  Source source = Source::kNone;
  std::string query;  // kQuery
  std::string path;   // kFile: the file; kRule: FILE:NAME
  std::string server;
  Evaluation when;  // the time is now unless --time gives it
  std::vector<std::string> headers;
  int64_t timeoutMs = 30'000;
  bool json = false;
};

// Reads the arguments after "explain" into *opts. Returns the exit status
// when the program is done (help, a usage error), or nullopt to go on.
std::optional<int> ParseExplainArgs(int argc, char** argv, ExplainOptions* opts);

}  // namespace promsplit::cli

#endif  // PROMSPLIT_CLI_EXPLAIN_OPTIONS_H_
