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
#include "promql/promql.h"

namespace promsplit::facts {

// Why a query was rejected, and where.
struct FactsError {
  // The message exactly as SplitBinaryOp gives it, and a hint in plain
  // words (or empty).
  std::string_view message;
  std::string_view hint;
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

// What a split with facts hands its caller, while the call's texts live.
class FactsSink {
 public:
  // The document (doc.Write writes its doc.size() bytes), the facts of its
  // nodes and their JSON (AppendFactsJson).
  virtual void Split(const promql::Document& doc, const Facts& facts,
                     std::string_view factsJson) = 0;
  virtual void Failed(const FactsError& error) = 0;

 protected:
  ~FactsSink() = default;
};

// Splits query and tells sink the outcome. Never throws: running out of
// memory is a failure with the message "out of memory".
void SplitWithFacts(std::string_view query, FactsSink& sink);

// The outcome as values, for the front ends that keep it.
struct FactsOutcome {
  bool ok = false;
  // When ok: the document (the bytes SplitBinaryOp gives), the canonical
  // text of the whole query (when asked for), and the facts as JSON and
  // as records (whose metric ranges refer to nothing once the call is
  // over: the names are in the JSON).
  std::string document;
  std::string code;
  std::string facts;
  std::vector<NodeFacts> nodes;
  size_t unplaced = 0;  // see Facts
  // When not ok: see FactsError.
  std::string message;
  std::string hint;
  size_t stop = kNoOffset;
  size_t begin = kNoOffset;
  size_t end = kNoOffset;
  // The error's position as one offset, as the front ends show it: the
  // stop, else the start of the construct at fault, else kNoOffset.
  size_t offset = kNoOffset;
};

// Splits query into *out, reusing its buffers; the canonical text too
// when withCode.
void SplitWithFacts(std::string_view query, FactsOutcome* out, bool withCode = false);

}  // namespace promsplit::facts

#endif  // PROMSPLIT_FACTS_FACTS_QUERY_H_
