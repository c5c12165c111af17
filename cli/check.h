// promsplit check FILE...: splits every expr of rule files and reports each
// failure as compilers do, at its line and column in the file.
#ifndef PROMSPLIT_CLI_CHECK_H_
#define PROMSPLIT_CLI_CHECK_H_

#include "options.h"
#include "output.h"

namespace promsplit::cli {

// 0 when every expr splits, 1 when any fails or a file is not laid out as a
// rule file, 2 when a file cannot be read or is not valid YAML.
int RunCheck(const Options& opts, Output& out);

}  // namespace promsplit::cli

#endif  // PROMSPLIT_CLI_CHECK_H_
