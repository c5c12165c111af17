// promsplit explain: evaluates every node of a query's split tree on a
// server and shows which part holds and which does not (see
// explain_options.h for the command line).
#ifndef PROMSPLIT_CLI_EXPLAIN_H_
#define PROMSPLIT_CLI_EXPLAIN_H_

#include <cstddef>

namespace promsplit::cli {

// Nodes sent to the server for one query, the root first; a larger tree
// is cut, and says so.
inline constexpr size_t kMaxExplainedNodes = 200;

// Runs the command whose arguments follow "explain" in argv; returns the
// exit status.
int RunExplain(int argc, char** argv);

}  // namespace promsplit::cli

#endif  // PROMSPLIT_CLI_EXPLAIN_H_
