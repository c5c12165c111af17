// The WebAssembly module's face, for the JavaScript package: it writes a
// query's UTF-8 bytes into the buffer promsplit_input lends, calls
// promsplit_split, and reads the outcome through the accessors until its
// next call. The module runs on one thread, so one outcome is kept: a plain
// split's, or one with the facts (asked for, or to tell a failure's place
// and hint).
#include <malloc.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "base/stack_guard.h"
#include "export/split_query.h"
#include "facts/facts_query.h"

#define PROMSPLIT_WASM_EXPORT(name) extern "C" __attribute__((export_name(name)))

namespace {

std::string input;
promsplit::SplitOutcome outcome;
promsplit::facts::FactsOutcome withFacts;
bool factsLast = false;  // the last call's outcome is withFacts

// What one large call grew goes back to the heap at the next call, as the
// library's own scratch space does.
constexpr size_t kKeep = 1 << 20;

void Shrink(std::string& s) {
  if (s.capacity() > kKeep) std::string().swap(s);
}

// The module's memory ends at 4 GiB, and it is built without exceptions:
// running out stops it. Say why first; the package puts what the module
// wrote into the error it throws, and starts a new instance.
[[noreturn]] void OutOfMemory() {
  std::fputs("out of memory", stderr);
  std::abort();
}

const bool kNewHandlerSet = (std::set_new_handler(OutOfMemory), true);

}  // namespace

// A buffer for a query of n bytes, valid until the next call into the module.
PROMSPLIT_WASM_EXPORT("promsplit_input") char* Input(size_t n) {
  Shrink(outcome.document);
  Shrink(outcome.message);
  Shrink(outcome.code);
  Shrink(withFacts.document);
  Shrink(withFacts.facts);
  if (withFacts.nodes.capacity() > kKeep / sizeof(withFacts.nodes[0])) {
    decltype(withFacts.nodes)().swap(withFacts.nodes);
  }
  if (n < input.capacity() && input.capacity() > kKeep) std::string().swap(input);
  input.resize(n);
  return input.data();
}

// Splits the first n bytes of the input buffer, with the facts when facts
// is 1. Returns 1 when the query split, 0 when it failed. A failure is
// always told with the facts' place and hint.
PROMSPLIT_WASM_EXPORT("promsplit_split") int Split(size_t n, int facts) {
  std::string_view query(input.data(), n);
  factsLast = false;
  if (facts == 0) {
    promsplit::SplitQuery(query, &outcome);
    if (outcome.ok) return 1;
  }
  promsplit::facts::SplitWithFacts(query, &withFacts);
  factsLast = true;
  return withFacts.ok ? 1 : 0;
}

// The document of a query that split, else the message.
PROMSPLIT_WASM_EXPORT("promsplit_text") const char* Text() {
  if (factsLast) return withFacts.ok ? withFacts.document.data() : withFacts.message.data();
  return outcome.document.data();
}

PROMSPLIT_WASM_EXPORT("promsplit_text_length") size_t TextLength() {
  if (factsLast) return withFacts.ok ? withFacts.document.size() : withFacts.message.size();
  return outcome.document.size();
}

// The facts of a query that split with them (their JSON), else the hint of
// a failure (empty when there is none).
PROMSPLIT_WASM_EXPORT("promsplit_facts") const char* Facts() {
  return withFacts.ok ? withFacts.facts.data() : withFacts.hint.data();
}

PROMSPLIT_WASM_EXPORT("promsplit_facts_length") size_t FactsLength() {
  return withFacts.ok ? withFacts.facts.size() : withFacts.hint.size();
}

// The byte offset of a failure's place (where the parse stopped, else the
// construct at fault), or -1 when it has none.
PROMSPLIT_WASM_EXPORT("promsplit_error_offset") intptr_t ErrorOffset() {
  return withFacts.offset == promsplit::kNoOffset ? -1 : static_cast<intptr_t>(withFacts.offset);
}

// The library's message for a query nested too deeply for the stack it runs
// on. The engine's own stack can run out before the library's guard sees
// it; the package then gives this message too.
PROMSPLIT_WASM_EXPORT("promsplit_stack_message") const char* StackMessage() {
  return promsplit::kStackExhaustedMessage;
}

// Bytes of the heap in use: the package's tests check that a long run of
// calls leaves it where it was.
PROMSPLIT_WASM_EXPORT("promsplit_heap_in_use") size_t HeapInUse() {
  return mallinfo().uordblks;
}
