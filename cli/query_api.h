// The server's HTTP query API: the request that evaluates one node's code
// (/api/v1/query at a moment, /api/v1/query_range over a range), and its
// reply read into what the explainer needs: the type and the series of the
// result, with their labels (at a moment) or their count at each step (over
// a range), and the range of their values.
#ifndef PROMSPLIT_CLI_QUERY_API_H_
#define PROMSPLIT_CLI_QUERY_API_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "http_client.h"

namespace promsplit::cli {

// When the nodes are evaluated: at timeMs, or (range) at every step from
// timeMs - rangeMs to timeMs.
struct Evaluation {
  int64_t timeMs = 0;
  bool range = false;
  int64_t rangeMs = 0, stepMs = 0;

  int64_t startMs() const { return range ? timeMs - rangeMs : timeMs; }
  size_t steps() const { return range ? static_cast<size_t>(rangeMs / stepMs) + 1 : 1; }
};

struct Label {
  std::string name, value;
};

// What the server answered for one code.
struct QueryAnswer {
  std::string error;  // not empty: there is no answer, and this says why
  std::string type;   // "vector", "scalar", "string" or "matrix"
  size_t series = 0;  // a scalar or a string counts as one
  // Labels of each series, in the server's order (at a moment only).
  std::vector<std::vector<Label>> labels;
  // The smallest and largest value (NaN only when every value is NaN), as
  // numbers and as the server wrote them.
  bool hasValues = false;
  bool someNaN = false;  // a NaN among the values (min and max leave it out)
  double min = 0, max = 0;
  std::string minText, maxText;
  // Over a range: how many series have a sample at each step.
  std::vector<uint32_t> steps;
};

// The request that evaluates code on server (its base URL).
HttpRequest QueryRequest(std::string_view server, std::string_view code, const Evaluation& when);

// Reads the reply to a QueryRequest into *answer.
void ReadAnswer(const HttpReply& reply, const Evaluation& when, QueryAnswer* answer);

}  // namespace promsplit::cli

#endif  // PROMSPLIT_CLI_QUERY_API_H_
