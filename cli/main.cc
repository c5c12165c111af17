// promsplit QUERY: prints the split tree of QUERY as JSON, or the error.
#include <cstdio>

#include "promsplit.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: promsplit QUERY\n");
    return 2;
  }
  SplitBinaryOpResult r = SplitBinaryOp(argv[1]);
  bool failed = r.r1[0] != '\0';
  if (failed) {
    std::fprintf(stderr, "%s\n", r.r1);
  } else {
    std::printf("%s\n", r.r0);
  }
  FreeString(r.r0);
  FreeString(r.r1);
  return failed ? 1 : 0;
}
