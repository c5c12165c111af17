// The document indented for people, written as it is read: two spaces a
// level and ": " after keys, as Python's json.dumps(indent=2) writes it.
// Nothing but the input is held in memory, however deep the nesting (an
// N-term chain is nested N deep, so its indentation alone is O(N^2) bytes).
#ifndef PROMSPLIT_CLI_PRETTY_H_
#define PROMSPLIT_CLI_PRETTY_H_

#include <string_view>

#include "output.h"

namespace promsplit::cli {

// Writes json (compact, as the library writes it) indented, without a final
// line feed.
void WritePretty(std::string_view json, Output& out);

}  // namespace promsplit::cli

#endif  // PROMSPLIT_CLI_PRETTY_H_
