// The modes of the tool that split queries: one query (an argument or a
// whole file), or a stream of them (lines, NUL-separated, JSON Lines).
#ifndef PROMSPLIT_CLI_RUN_H_
#define PROMSPLIT_CLI_RUN_H_

#include "options.h"
#include "output.h"

namespace promsplit::cli {

// Each returns the exit status.
int RunSingle(const Options& opts, Output& out);
int RunBatch(const Options& opts, Output& out);

}  // namespace promsplit::cli

#endif  // PROMSPLIT_CLI_RUN_H_
