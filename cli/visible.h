// Text echoed from the input into a diagnostic meant for a terminal: a
// name holding ESC or BEL must not drive the terminal, and one holding a
// line feed must not start a line that reads as a diagnostic of its own.
#ifndef PROMSPLIT_CLI_VISIBLE_H_
#define PROMSPLIT_CLI_VISIBLE_H_

#include <string>
#include <string_view>

namespace promsplit::cli {

// Appends s with what a terminal would act on escaped: C0 controls, DEL
// and bytes that are not UTF-8 as \xHH, C1 controls and the line and
// paragraph separators as \uHHHH. The rest, backslashes included, as is.
void AppendVisible(std::string& out, std::string_view s);

}  // namespace promsplit::cli

#endif  // PROMSPLIT_CLI_VISIBLE_H_
