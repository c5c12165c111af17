// The metric names a part of a query reads: the names of its selectors,
// after expansion. A selector names a metric by the name written before
// its braces or by a __name__="..." filter; one that matches names by a
// regexp or names none reads no name that can be told.
#ifndef PROMSPLIT_FACTS_METRIC_NAMES_H_
#define PROMSPLIT_FACTS_METRIC_NAMES_H_

#include <string_view>
#include <vector>

#include "query/tree/ast.h"

namespace promsplit::facts {

// Appends the metric names of the selectors in e's subtree to *out, in no
// order and with repeats. Walks with a loop: trees may be thousands deep.
// True when the parse knew every name appended to be an identifier as it
// stands (plainIdentValue), which JSON writes as it is.
bool AppendMetricNames(const Expr* e, std::vector<std::string_view>* out);

}  // namespace promsplit::facts

#endif  // PROMSPLIT_FACTS_METRIC_NAMES_H_
