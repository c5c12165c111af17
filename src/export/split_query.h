// The splitter as the project's own front ends use it (the C boundary, the
// command-line tool, the WebAssembly binding): one query in, its document or
// its message out, with what the C boundary's two texts cannot carry — the
// canonical text of the whole query, and where a failed parse stopped.
#ifndef PROMSPLIT_EXPORT_SPLIT_QUERY_H_
#define PROMSPLIT_EXPORT_SPLIT_QUERY_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace promsplit {

// The offset of an error that has no place in the query (an error of WITH
// expansion, a document too large).
inline constexpr size_t kNoOffset = static_cast<size_t>(-1);

struct SplitOutcome {
  bool ok = false;
  std::string document;  // the JSON document, when ok
  std::string code;      // the canonical text of the whole query, when ok
  // When not ok: the message exactly as SplitBinaryOp hands it to a C
  // caller (never empty, no NUL byte), and the byte offset into the query
  // where the parse stopped, or kNoOffset.
  std::string message;
  size_t offset = kNoOffset;
};

// Splits query into *out, reusing its buffers. Never throws: running out of
// memory is a failure with the message "out of memory".
void SplitQuery(std::string_view query, SplitOutcome* out);

// A message as a C caller gets it: a NUL byte (the regexp engine's errors
// and label names in them are quoted raw, and `\x00` in a literal or a name
// puts a NUL into a pattern) is written \x00, as quoting writes it, so the
// C text does not end early. Replaces *out.
void SetVisibleMessage(std::string_view message, std::string* out);

}  // namespace promsplit

#endif  // PROMSPLIT_EXPORT_SPLIT_QUERY_H_
