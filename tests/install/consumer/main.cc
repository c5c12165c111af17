// A C++ caller of the installed library: queries as std::string and as
// literals go in behind const pointers, and a null query still reaches
// the C function. Exits 0 when every result is as expected.
#include <promsplit.h>

#include <cstddef>
#include <cstdio>
#include <string>

namespace {

// The message, or the document when there is none.
std::string Text(SplitBinaryOpResult r) {
  std::string text = r.r1[0] != '\0' ? r.r1 : r.r0;
  FreeString(r.r0);
  FreeString(r.r1);
  return text;
}

}  // namespace

int main() {
  const std::string good = "a > 1 or b";
  const std::string doc = Text(SplitBinaryOp(good.c_str()));
  bool ok = doc.find("\"code\":\"(a \\u003e 1) or b\"}") != std::string::npos;
  ok = ok && Text(SplitBinaryOp("a > 1 or b")) == doc;
  ok = ok && Text(SplitBinaryOp(nullptr)) == Text(SplitBinaryOp(""));
  ok = ok && Text(SplitBinaryOp(NULL)) == Text(SplitBinaryOp(""));
  std::string bad = "a b";
  const std::string err = Text(SplitBinaryOp(bad.data()));
  std::printf("%s\nerror: %s\n", doc.c_str(), err.c_str());
  return ok && err == "unparsed data left: \"b\"" ? 0 : 1;
}
