// The facts library's outside face: PromsplitFactsVersion,
// PromsplitSplitFacts and PromsplitFreeFacts. Every text handed out is a
// malloc block of its own; no C++ exception crosses this boundary.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "facts/facts_query.h"
#include "promsplit_facts.h"

#define PROMSPLIT_FACTS_EXPORT extern "C" __attribute__((visibility("default")))

namespace promsplit::facts {
namespace {

char* CopyOut(std::string_view s) {
  char* p = static_cast<char*>(std::malloc(s.size() + 1));
  if (p == nullptr) {
    std::fputs("runtime: C malloc failed\n", stderr);
    std::fflush(stderr);
    std::abort();
  }
  if (!s.empty()) std::memcpy(p, s.data(), s.size());
  p[s.size()] = '\0';
  return p;
}

int64_t Offset(size_t n) {
  return n == kNoOffset ? -1 : static_cast<int64_t>(n);
}

}  // namespace
}  // namespace promsplit::facts

PROMSPLIT_FACTS_EXPORT int PromsplitFactsVersion(void) PROMSPLIT_FACTS_NOEXCEPT {
  return PROMSPLIT_FACTS_VERSION;
}

PROMSPLIT_FACTS_EXPORT PromsplitFacts PromsplitSplitFacts(const char* query)
    PROMSPLIT_FACTS_NOEXCEPT {
  using namespace promsplit::facts;
  FactsOutcome out;
  SplitWithFacts(query != nullptr ? std::string_view(query) : std::string_view(), &out);
  PromsplitFacts r;
  r.document = CopyOut(out.document);
  r.facts = CopyOut(out.facts);
  r.message = CopyOut(out.message);
  r.hint = CopyOut(out.hint);
  r.stop = Offset(out.stop);
  r.error_begin = Offset(out.begin);
  r.error_end = Offset(out.end);
  return r;
}

PROMSPLIT_FACTS_EXPORT void PromsplitFreeFacts(PromsplitFacts* facts) PROMSPLIT_FACTS_NOEXCEPT {
  if (facts == nullptr) return;
  for (char** p : {&facts->document, &facts->facts, &facts->message, &facts->hint}) {
    std::free(*p);
    *p = nullptr;
  }
}
