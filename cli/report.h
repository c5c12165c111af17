// How one query's outcome is shown: the document, its canonical text or its
// tree on success; on failure an error object for programs, or a diagnostic
// for people ("NAME:LINE:COL: error: MESSAGE", the line and a caret).
#ifndef PROMSPLIT_CLI_REPORT_H_
#define PROMSPLIT_CLI_REPORT_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "export/split_query.h"
#include "facts/facts_query.h"
#include "options.h"
#include "output.h"

namespace promsplit::cli {

// Where a query came from, for diagnostics: a name ("<query>", "<stdin>", a
// file) and the line and column of the source where the query's first byte
// stands. Queries decoded from JSON have no place of their own in the
// source (inPlace false): their positions are shown within the query.
struct Origin {
  std::string_view name;
  size_t line = 1, column = 1;
  bool inPlace = true;
};

// A query's outcome: the split with its facts, or the error with its
// position (offset) and hint.
using Outcome = facts::FactsOutcome;

// Splits query into *out; a query holding a NUL byte fails there (the C
// boundary, and so every other caller, would read only up to it).
void Split(std::string_view query, Outcome* out);

// An outcome that is the failure message, placed nowhere.
void SetFailure(std::string message, Outcome* out);

// {"error": MESSAGE, "offset": N, "line": L, "column": C, "hint": H} with
// the position in query (null members when the error has no place, a null
// hint when there is none); others (an input's members, in braces) is
// added as "input" when not empty.
void AppendErrorObject(std::string& out, const Outcome& o, std::string_view query,
                       std::string_view others);

// The diagnostic of a failed query, lines ending in line feeds: the error,
// the line and a caret, and the hint as a note.
void AppendDiagnostic(std::string& out, const Outcome& o, std::string_view query,
                      const Origin& origin);

// The hint of a diagnostic as its last line, "NAME: note: HINT"; nothing
// when there is no hint.
void AppendNote(std::string& out, std::string_view name, std::string_view hint);

// Writes the result of a successful split in opts.format, with a final line
// feed: the facts as the document's member "facts" when opts.facts; others
// as for AppendErrorObject (JSON formats only).
void WriteSuccess(const Outcome& o, const Options& opts, std::string_view others, Output& out);

}  // namespace promsplit::cli

#endif  // PROMSPLIT_CLI_REPORT_H_
