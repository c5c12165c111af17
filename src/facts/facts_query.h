// One query split with its facts, as every front end asks for it: the C
// interface of the facts library, the command-line tool and the
// WebAssembly binding. Document and facts come from one parse.
#ifndef PROMSPLIT_FACTS_FACTS_QUERY_H_
#define PROMSPLIT_FACTS_FACTS_QUERY_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "export/split_query.h"
#include "facts/facts.h"

namespace promsplit::facts {

struct FactsOutcome {
  bool ok = false;
  // When ok: the split tree's document (the bytes SplitBinaryOp gives),
  // the canonical text of the whole query, and the facts, as a JSON array
  // (AppendFactsJson) and as records (whose metric ranges refer to
  // nothing once the call is over: the names are in the JSON).
  std::string document;
  std::string code;
  std::string facts;
  std::vector<NodeFacts> nodes;
  size_t unplaced = 0;  // see Facts

  // When not ok: the message exactly as SplitBinaryOp gives it, a hint in
  // plain words (or empty), and the error's position.
  std::string message;
  std::string hint;
  // Where the parse stopped (as SplitOutcome::offset), or kNoOffset when
  // the message has no such place.
  size_t stop = kNoOffset;
  // The error's position, [begin, end) bytes: the stop (begin == end)
  // when there is one; else the construct at fault (a label filter whose
  // regexp does not compile or whose value is not quoted, a template
  // use, ...); kNoOffset for both when the error belongs to no construct
  // (a limit of the library).
  size_t begin = kNoOffset;
  size_t end = kNoOffset;
};

// Splits query into *out, reusing its buffers. Never throws: running out
// of memory is a failure with the message "out of memory".
void SplitWithFacts(std::string_view query, FactsOutcome* out);

}  // namespace promsplit::facts

#endif  // PROMSPLIT_FACTS_FACTS_QUERY_H_
