/* A caller of the installed library: splits one query that succeeds and one
 * that fails, prints both results, and exits 0 when both are as expected. */
#include <promsplit.h>
#include <stdio.h>
#include <string.h>

int main(void) {
  char good_query[] = "a > 1 or b";
  char bad_query[] = "a b";

  SplitBinaryOpResult r = SplitBinaryOp(good_query);
  int ok = r.r1[0] == '\0' && strstr(r.r0, "\"op\":\"or\"") != NULL &&
           strstr(r.r0, "\"code\":\"(a \\u003e 1) or b\"}") != NULL;
  printf("%s\n", r.r0);
  FreeString(r.r0);
  FreeString(r.r1);

  r = SplitBinaryOp(bad_query);
  ok = ok && r.r0[0] == '\0' && strcmp(r.r1, "unparsed data left: \"b\"") == 0;
  printf("error: %s\n", r.r1);
  FreeString(r.r0);
  FreeString(r.r1);
  return ok ? 0 : 1;
}
