// The facts library's outside face: PromsplitFactsVersion,
// PromsplitSplitFacts and PromsplitFreeFacts. The texts of a result share
// one malloc block; no C++ exception crosses this boundary.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "facts/facts_query.h"
#include "promsplit_facts.h"

#define PROMSPLIT_FACTS_EXPORT extern "C" __attribute__((visibility("default")))

namespace promsplit::facts {
namespace {

char* Allocate(size_t n) {
  char* p = static_cast<char*>(std::malloc(n));
  if (p == nullptr) {
    std::fputs("runtime: C malloc failed\n", stderr);
    std::fflush(stderr);
    std::abort();
  }
  return p;
}

// Writes s and a NUL at p; returns the end.
char* Put(std::string_view s, char* p) {
  if (!s.empty()) std::memcpy(p, s.data(), s.size());
  p[s.size()] = '\0';
  return p + s.size() + 1;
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
  // The four texts are written straight into one block, the document's,
  // which PromsplitFreeFacts releases.
  struct Sink final : FactsSink {
    PromsplitFacts r{};
    void Split(const promsplit::promql::Document& doc, const Facts&,
               std::string_view json) override {
      char* p = Allocate(doc.size() + json.size() + 4);
      r.document = p;
      doc.Write(p);
      p += doc.size();
      *p++ = '\0';
      r.facts = p;
      p = Put(json, p);
      r.message = p;
      p = Put("", p);
      r.hint = p;
      Put("", p);
      r.stop = r.error_begin = r.error_end = -1;
    }
    void Failed(const FactsError& e) override {
      char* p = Allocate(e.message.size() + e.hint.size() + 4);
      r.document = p;
      p = Put("", p);
      r.facts = p;
      p = Put("", p);
      r.message = p;
      p = Put(e.message, p);
      r.hint = p;
      Put(e.hint, p);
      r.stop = Offset(e.stop);
      r.error_begin = Offset(e.begin);
      r.error_end = Offset(e.end);
    }
  } sink;
  SplitWithFacts(query != nullptr ? std::string_view(query) : std::string_view(), sink);
  return sink.r;
}

PROMSPLIT_FACTS_EXPORT void PromsplitFreeFacts(PromsplitFacts* facts) PROMSPLIT_FACTS_NOEXCEPT {
  if (facts == nullptr) return;
  std::free(facts->document);
  facts->document = facts->facts = facts->message = facts->hint = nullptr;
}
