#include "promql/promql.h"

namespace promsplit::promql {

Status SplitBinaryOp(std::string_view code, Arena& arena, std::string* doc) {
  (void)code;
  doc->clear();
  return Status::Error(arena.Copy("not implemented"));
}

}  // namespace promsplit::promql
